// The tray icon: an ICO container of six PNG images, 16 to 256 pixels.
#pragma once

#include <span>

namespace assets {

extern const std::span<const unsigned char> iconData;

}  // namespace assets
