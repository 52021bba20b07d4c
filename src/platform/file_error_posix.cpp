// errno values as the error kinds of the file operations.
#include <cerrno>

#include "platform/file_error.h"

namespace platform {

ErrorKind fileErrorKind(int code) {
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

}  // namespace platform
