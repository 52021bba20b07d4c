#include <windows.h>

#include <optional>
#include <string>

#include "platform/content_type_rows.h"
#include "platform/wide_windows.h"

namespace platform {
namespace {

// Longest key name the registry allows, plus the terminating zero.
constexpr DWORD maxKeyName = 256;

bool isExtensionKey(const wchar_t* name, DWORD length) { return length >= 2 && name[0] == L'.'; }

// The "Content Type" string of one key, as stored (variables not expanded).
std::optional<std::wstring> contentTypeOf(const wchar_t* keyName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0;
  DWORD bytes = 0;
  std::optional<std::wstring> value;
  if (RegQueryValueExW(key, L"Content Type", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, L"Content Type", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      data.resize(bytes / sizeof(wchar_t));
      // Stored strings usually, but not always, carry their terminating zero.
      while (!data.empty() && data.back() == L'\0') data.pop_back();
      value = std::move(data);
    }
  }
  RegCloseKey(key);
  return value;
}

}  // namespace

std::vector<ContentTypeRow> systemContentTypeRows() {
  std::vector<ContentTypeRow> rows;
  wchar_t name[maxKeyName];
  for (DWORD index = 0;; ++index) {
    DWORD length = maxKeyName;
    const LSTATUS status =
        RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return rows;
    if (status != ERROR_SUCCESS) return {};
    if (!isExtensionKey(name, length)) continue;
    if (std::optional<std::wstring> value = contentTypeOf(name)) {
      rows.push_back({fromWide(std::wstring_view(name, length)), fromWide(*value)});
    }
  }
}

}  // namespace platform
