// errno values as the error kinds of the file operations.
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/system_error.h"

namespace platform {
namespace {

ErrorKind kindOf(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::notFound;
    case EACCES:
    case EPERM:
      return ErrorKind::accessDenied;
    default:
      return ErrorKind::other;
  }
}

}  // namespace

Error fileError(std::string_view step, const std::string& path, int code) {
  return Error{std::string(step) + " " + path + ": " + systemErrorText(code), kindOf(code)};
}

}  // namespace platform
