// The process environment on Windows, read through the system so that names match regardless of
// case.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/wide_windows.h"

namespace platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  const std::optional<std::wstring> wideName = toWide(name);
  if (!wideName || wideName->empty()) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName->c_str(), value.data(), static_cast<DWORD>(value.size()));
    // An empty value also gives 0, without an error.
    if (length == 0) {
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return fromWide(value);
    }
    value.resize(length);
  }
}

}  // namespace platform
