#include "platform/file_error.h"

#include "platform/system_error.h"

namespace platform {

Error fileError(std::string_view step, const std::string& path, int code) {
  return Error{std::string(step) + " " + path + ": " + systemErrorText(code), fileErrorKind(code)};
}

}  // namespace platform
