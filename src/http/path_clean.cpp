#include "http/path_clean.h"

namespace http {

std::string cleanPath(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  std::string out;
  out.reserve(path.size());
  if (rooted) out.push_back('/');
  std::size_t floor = out.size();  // ".." of a relative path piles up before this point
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t slash = path.find('/', at);
    std::string_view segment =
        path.substr(at, slash == std::string_view::npos ? slash : slash - at);
    at = slash == std::string_view::npos ? path.size() : slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (out.size() > floor) {
        std::size_t cut = out.rfind('/');
        out.resize(cut == std::string::npos || cut < floor ? floor : cut);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        floor = out.size();
      }
      continue;
    }
    if (out.size() > (rooted ? 1u : 0u)) out.push_back('/');
    out += segment;
  }
  if (out.empty()) return ".";
  return out;
}

std::string cleanRequestPath(std::string_view path) {
  if (path.empty()) return "/";
  std::string rooted;
  if (path.front() != '/') rooted.push_back('/');
  rooted += path;
  std::string clean = cleanPath(rooted);
  if (rooted.back() == '/' && clean != "/") clean.push_back('/');
  return clean;
}

}  // namespace http
