#include <windows.h>

#include <optional>
#include <string>

#include "platform/device_name.h"
#include "platform/wide_windows.h"

namespace platform {

bool resolvesToDevice(std::string_view element) {
  const std::optional<std::wstring> wide = toWide(element);
  if (!wide) return false;
  const wchar_t* name = wide->c_str();
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return false;
  full.resize(length);
  return full.starts_with(L"\\\\.\\");
}

}  // namespace platform
