// Win32 codes as the error kinds of the file operations.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/system_error.h"

namespace platform {
namespace {

ErrorKind kindOf(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
      return ErrorKind::notFound;
    case ERROR_ACCESS_DENIED:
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
