// Win32 codes as the error kinds of the file operations.
#include <windows.h>

#include "platform/file_error.h"

namespace platform {

ErrorKind fileErrorKind(int code) {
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

}  // namespace platform
