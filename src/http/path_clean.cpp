#include "http/path_clean.h"

namespace http {
namespace {

// Rooted, no empty, "." or ".." segment, at most one trailing slash: what cleanRequestPath returns.
bool isCleanRequestPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (std::size_t at = 1; at < path.size();) {
    const std::size_t slash = path.find('/', at);
    const std::string_view segment = path.substr(at, slash - at);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
  return true;
}

}  // namespace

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
  if (isCleanRequestPath(path)) return std::string(path);
  std::string rooted;
  if (path.front() != '/') rooted.push_back('/');
  rooted += path;
  std::string clean = cleanPath(rooted);
  if (rooted.back() == '/' && clean != "/") clean.push_back('/');
  return clean;
}

}  // namespace http
