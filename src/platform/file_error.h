// The errors of the file operations, shared by both systems' implementations.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// The kind that callers branch on, from an errno value or a Win32 code.
ErrorKind fileErrorKind(int code);

// "STEP PATH: REASON" with its kind.
Error fileError(std::string_view step, const std::string& path, int code);

}  // namespace platform
