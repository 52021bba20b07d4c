// UTF-8 inside the program; UTF-16 only where Windows wants it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool isValidUtf8(std::string_view text);

// One code point decoded strictly (no overlongs, no surrogates, nothing above U+10FFFF) from `at`.
// A sequence that is not well formed gives U+FFFD and the length of its longest valid prefix, at
// least one byte.
struct Utf8Sequence {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};
Utf8Sequence decodeUtf8(std::string_view text, std::size_t at);

void appendUtf8(std::string& out, char32_t codePoint);

// Invalid bytes become U+FFFD. Nothing for a text that holds a zero character: it cannot be handed
// over.
std::optional<std::u16string> toUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);

}  // namespace platform
