// UTF-8 inside the program; UTF-16 only where Windows wants it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool isValidUtf8(std::string_view text);

// Invalid bytes become U+FFFD. Nothing for a text that holds a zero character: it cannot be handed
// over.
std::optional<std::u16string> toUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);

}  // namespace platform
