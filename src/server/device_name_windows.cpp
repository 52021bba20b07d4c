#include <windows.h>

#include <optional>
#include <string>

#include "platform/utf.h"
#include "server/device_name.h"

namespace server {

bool resolvesToDevice(std::string_view element) {
  const std::optional<std::u16string> wide = platform::toUtf16(element);
  if (!wide) return false;
  const auto* name = reinterpret_cast<const wchar_t*>(wide->c_str());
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

}  // namespace server
