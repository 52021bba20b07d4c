// The icon's tooltip as the notification area stores it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The tip field holds 128 UTF-16 units, its terminating zero included.
inline constexpr std::size_t trayTooltipUnits = 128;

// The UTF-16 units to store, cut to leave room for the zero and never ending in half a surrogate
// pair. Nothing for a text that holds a zero character.
std::optional<std::u16string> fitTrayTooltip(std::string_view text);

}  // namespace shell
