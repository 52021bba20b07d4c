// UTF-8 <-> wchar_t for the Windows sources only (wchar_t is a UTF-16 unit there).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/utf.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "only for Windows, where wchar_t is UTF-16");

namespace platform {

// Nothing when the text holds a zero character: such a text must not reach Windows.
inline std::optional<std::wstring> toWide(std::string_view text) {
  const std::optional<std::u16string> converted = toUtf16(text);
  if (!converted) return std::nullopt;
  return std::wstring(converted->begin(), converted->end());
}

inline std::string fromWide(std::wstring_view text) {
  return fromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace platform
