#include "http/path_clean.h"

#include "platform/paths.h"

namespace http {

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

std::string cleanKeepingSlash(std::string_view path) {
  std::string clean = platform::cleanPath(path, platform::PathStyle::posix);
  if (path.ends_with('/') && !clean.ends_with('/')) clean.push_back('/');
  return clean;
}

std::string cleanRequestPath(std::string_view path) {
  if (path.empty()) return "/";
  if (isCleanRequestPath(path)) return std::string(path);
  if (path.front() == '/') return cleanKeepingSlash(path);
  std::string rooted(1, '/');
  rooted += path;
  return cleanKeepingSlash(rooted);
}

}  // namespace http
