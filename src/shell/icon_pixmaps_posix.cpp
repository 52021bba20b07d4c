#include "shell/icon_pixmaps.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/icon_directory.h"

namespace shell {
namespace {

constexpr std::array<unsigned char, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Far above any icon size; keeps a hostile header from asking for gigabytes.
constexpr std::uint32_t largestSide = 1024;

platform::Error unreadable(const std::string& why) { return platform::Error{"icon image: " + why}; }

std::uint32_t bigEndian(std::span<const unsigned char> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t channels = 0;
};

platform::Result<Header> readHeader(std::span<const unsigned char> data) {
  if (data.size() != 13) return unreadable("header of the wrong length");
  const Header header{bigEndian(data, 0), bigEndian(data, 4), data[9] == 6 ? 4u : 3u};
  if (data[8] != 8 || (data[9] != 6 && data[9] != 2)) {
    return unreadable("only 8-bit RGB and RGBA are read");
  }
  if (data[10] != 0 || data[11] != 0 || data[12] != 0) {
    return unreadable("unknown compression, filter or interlacing");
  }
  if (header.width == 0 || header.height == 0 || header.width > largestSide ||
      header.height > largestSide) {
    return unreadable("size out of range");
  }
  return header;
}

unsigned char paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<unsigned char>(left);
  return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes each row's filter in place; `rows` holds a filter byte before every row.
bool unfilter(std::vector<unsigned char>& rows, const Header& header) {
  const std::size_t stride = header.width * header.channels;
  const std::size_t pixel = header.channels;
  for (std::size_t y = 0; y < header.height; ++y) {
    unsigned char* row = rows.data() + y * (stride + 1) + 1;
    const unsigned char* above = y == 0 ? nullptr : row - (stride + 1);
    const unsigned char filter = row[-1];
    for (std::size_t x = 0; x < stride; ++x) {
      const int left = x >= pixel ? row[x - pixel] : 0;
      const int up = above != nullptr ? above[x] : 0;
      const int upLeft = above != nullptr && x >= pixel ? above[x - pixel] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          row[x] = static_cast<unsigned char>(row[x] + left);
          break;
        case 2:
          row[x] = static_cast<unsigned char>(row[x] + up);
          break;
        case 3:
          row[x] = static_cast<unsigned char>(row[x] + (left + up) / 2);
          break;
        case 4:
          row[x] = static_cast<unsigned char>(row[x] + paeth(left, up, upLeft));
          break;
        default:
          return false;
      }
    }
  }
  return true;
}

IconPixmap toArgb(const std::vector<unsigned char>& rows, const Header& header) {
  IconPixmap pixmap{static_cast<int>(header.width), static_cast<int>(header.height), {}};
  pixmap.argb.reserve(std::size_t{header.width} * header.height * 4);
  const std::size_t stride = header.width * header.channels;
  for (std::size_t y = 0; y < header.height; ++y) {
    const unsigned char* row = rows.data() + y * (stride + 1) + 1;
    for (std::size_t x = 0; x < stride; x += header.channels) {
      pixmap.argb.push_back(header.channels == 4 ? row[x + 3] : 0xff);
      pixmap.argb.insert(pixmap.argb.end(), row + x, row + x + 3);
    }
  }
  return pixmap;
}

}  // namespace

platform::Result<IconPixmap> decodePng(std::span<const unsigned char> png) {
  if (png.size() < signature.size() ||
      !std::equal(signature.begin(), signature.end(), png.begin())) {
    return unreadable("not a PNG image");
  }
  std::optional<Header> header;
  std::vector<unsigned char> compressed;
  bool ended = false;
  for (std::size_t at = signature.size(); !ended;) {
    if (png.size() - at < 12) return unreadable("cut short");
    const std::size_t length = bigEndian(png, at);
    if (png.size() - at - 12 < length) return unreadable("chunk outside the image");
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    const auto data = png.subspan(at + 8, length);
    if (type == "IHDR") {
      auto read = readHeader(data);
      if (!read) return read.error();
      header = *read;
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), data.begin(), data.end());
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!header) return unreadable("no header");
  std::vector<unsigned char> rows(std::size_t{header->height} *
                                  (std::size_t{header->width} * header->channels + 1));
  uLongf inflated = rows.size();
  if (uncompress(rows.data(), &inflated, compressed.data(), compressed.size()) != Z_OK ||
      inflated != rows.size()) {
    return unreadable("pixel data does not inflate to the image's size");
  }
  if (!unfilter(rows, *header)) return unreadable("unknown row filter");
  return toArgb(rows, *header);
}

platform::Result<std::vector<IconPixmap>> iconPixmaps(std::span<const unsigned char> ico) {
  const auto images = readIconDirectory(ico);
  if (!images) return images.error();
  std::vector<IconPixmap> pixmaps;
  for (const IconImage& image : *images) {
    auto pixmap = decodePng(image.bytes);
    if (!pixmap) return pixmap.error();
    pixmaps.push_back(std::move(*pixmap));
  }
  return pixmaps;
}

}  // namespace shell
