// Reading an ICO container's directory, so the tray can hand one image of it to the system.
#pragma once

#include <span>
#include <vector>

#include "platform/result.h"

namespace shell {

struct IconImage {
  int size = 0;  // pixels across; the directory's 0 stands for 256
  std::span<const unsigned char> bytes;
};

// The images in directory order. An error for anything that is not a well-formed icon directory
// whose images all lie inside the container.
platform::Result<std::vector<IconImage>> readIconDirectory(std::span<const unsigned char> ico);

// The image for `wanted` pixels: that size, else the smallest larger one (shrinking loses less than
// growing), else the largest. Null only for an empty list.
const IconImage* pickIconImage(std::span<const IconImage> images, int wanted);

}  // namespace shell
