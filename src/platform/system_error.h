// The system's own words for an error code.
#pragma once

#include <string>

namespace platform {

// The English text where the system has one, else its default language, else "winapi error #N" (on
// Windows); strerror on Linux. Trailing line breaks removed.
std::string systemErrorText(int code);

}  // namespace platform
