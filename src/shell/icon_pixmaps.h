// The icon's pictures as the Linux desktop's notification items take them: every image of an ICO
// container, decoded to 32-bit ARGB with each pixel's four bytes in network order (alpha first).
#pragma once

#include <span>
#include <vector>

#include "platform/result.h"

namespace shell {

struct IconPixmap {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> argb;  // width * height * 4 bytes, rows top to bottom
};

// One picture for each image of the container, in directory order. An error when the container or
// any of its images cannot be read.
platform::Result<std::vector<IconPixmap>> iconPixmaps(std::span<const unsigned char> ico);

// A PNG image with 8 bits per channel, RGB or RGBA, not interlaced: what icon containers hold.
platform::Result<IconPixmap> decodePng(std::span<const unsigned char> png);

}  // namespace shell
