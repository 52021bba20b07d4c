// The C library's text for an errno value.
#include <string.h>

#include <string>

#include "platform/system_error.h"

namespace platform {
namespace {

// strerror_r comes in two shapes: the GNU one returns the text, the XSI one fills the buffer.
[[maybe_unused]] std::string errorText(const char* text, const char*) { return text; }
[[maybe_unused]] std::string errorText(int failed, const char* buffer) {
  return failed == 0 ? std::string(buffer) : std::string();
}

}  // namespace

std::string systemErrorText(int code) {
  char buffer[256] = {};
  std::string text = errorText(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text.empty()) text = "errno " + std::to_string(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace platform
