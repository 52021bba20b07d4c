// The tray icon: an ICO container of PNG images, 16 to 256 pixels (on Linux also 22 and 24).
#pragma once

#include <span>

namespace assets {

extern const std::span<const unsigned char> iconData;

}  // namespace assets
