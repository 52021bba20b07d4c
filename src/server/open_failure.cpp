#include "server/open_failure.h"

#include <cstddef>

namespace server {
namespace {

bool isSeparator(char c, platform::PathStyle style) {
  return c == '/' || (style == platform::PathStyle::windows && c == '\\');
}

FailureAnswer walkPrefixes(const std::string& fullPath, const PathStatus& statusOf,
                           platform::PathStyle style) {
  std::size_t at = 0;
  while (at < fullPath.size()) {
    while (at < fullPath.size() && isSeparator(fullPath[at], style)) ++at;
    if (at == fullPath.size()) break;
    while (at < fullPath.size() && !isSeparator(fullPath[at], style)) ++at;
    const platform::Result<platform::FileInfo> info = statusOf(fullPath.substr(0, at));
    if (!info) return internalErrorAnswer;
    if (!info->isDirectory) return notFoundAnswer;
  }
  return internalErrorAnswer;
}

}  // namespace

FailureAnswer infoFailureAnswer(const platform::Error& error) {
  switch (error.kind) {
    case platform::ErrorKind::notFound:
      return notFoundAnswer;
    case platform::ErrorKind::accessDenied:
      return forbiddenAnswer;
    case platform::ErrorKind::other:
    case platform::ErrorKind::closed:
      break;
  }
  return internalErrorAnswer;
}

FailureAnswer openFailureAnswer(const platform::Error& error, const std::string& fullPath,
                                const PathStatus& statusOf, platform::PathStyle style) {
  if (error.kind != platform::ErrorKind::other) return infoFailureAnswer(error);
  return walkPrefixes(fullPath, statusOf, style);
}

}  // namespace server
