// Path cleaning: the result is rooted, clean and stable, the router redirects exactly when cleaning
// changes the path, and a redirect's Location never carries a byte outside ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "http/path_clean.h"
#include "http/router.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool isClean(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.find("//") != std::string::npos) return false;
  std::string padded = path + "/";
  return padded.find("/./") == std::string::npos && padded.find("/../") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string path(reinterpret_cast<const char*>(bytes), size);
  std::string clean = http::cleanRequestPath(path);
  require(isClean(clean));
  require(http::cleanRequestPath(clean) == clean);
  require(clean.size() <= path.size() + 1);
  if (!path.empty() && path.back() == '/') require(clean.back() == '/');

  // The request views its texts, as it views what a connection received.
  const std::string target = path.empty() || path.front() != '/' ? "/" + path : path;
  http::Request request;
  request.method = size % 2 ? "GET" : "HEAD";
  request.target = target;
  request.rawPath = path;
  request.path = path;
  bool reached = false;
  http::Router router;
  router.handle("/", [&](http::Answer&, const http::Request&) { reached = true; });
  http::Answer answer;
  router.serve(answer, request);
  if (path != "*") require(reached == (clean == path));

  http::Answer redirected;
  http::redirect(redirected, request, path, 302);
  const std::optional<std::string_view> location = redirected.fields.find("Location");
  require(location.has_value());
  for (unsigned char c : *location) require(c < 0x80);
  return 0;
}
