#include "shell/icon_directory.h"

#include <cstddef>
#include <cstdint>

namespace shell {
namespace {

constexpr std::size_t headerSize = 6;
constexpr std::size_t entrySize = 16;
constexpr std::uint16_t iconType = 1;

std::uint32_t littleEndian(std::span<const unsigned char> bytes, std::size_t at,
                           std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

platform::Error malformed(const char* why) { return platform::Error{std::string("icon: ") + why}; }

}  // namespace

platform::Result<std::vector<IconImage>> readIconDirectory(std::span<const unsigned char> ico) {
  if (ico.size() < headerSize) return malformed("shorter than its header");
  if (littleEndian(ico, 0, 2) != 0 || littleEndian(ico, 2, 2) != iconType) {
    return malformed("not an icon container");
  }
  const std::size_t count = littleEndian(ico, 4, 2);
  if (count == 0) return malformed("no images");
  if (ico.size() < headerSize + count * entrySize) return malformed("directory cut short");

  std::vector<IconImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = headerSize + i * entrySize;
    const std::uint64_t length = littleEndian(ico, entry + 8, 4);
    const std::uint64_t offset = littleEndian(ico, entry + 12, 4);
    if (length == 0 || offset + length > ico.size())
      return malformed("image outside the container");
    const int width = ico[entry];
    images.push_back(IconImage{width == 0 ? 256 : width, ico.subspan(offset, length)});
  }
  return images;
}

const IconImage* pickIconImage(std::span<const IconImage> images, int wanted) {
  const IconImage* larger = nullptr;
  const IconImage* largest = nullptr;
  for (const IconImage& image : images) {
    if (image.size == wanted) return &image;
    if (image.size > wanted && (larger == nullptr || image.size < larger->size)) larger = &image;
    if (largest == nullptr || image.size > largest->size) largest = &image;
  }
  return larger != nullptr ? larger : largest;
}

}  // namespace shell
