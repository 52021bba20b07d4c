#include "shell/icon_pixmaps.h"

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/icon_data.h"

namespace {

using shell::decodePng;
using shell::IconPixmap;

std::vector<unsigned char> fixture(const std::string& name) {
  std::ifstream in(std::string(GMC_UNIT_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// filters.png: 6 by 10 pixels of noise with varying alpha, written by another encoder so that its
// rows use all five filters; filters.rgba: the same pixels as that encoder reads them back.
TEST(IconPixmaps, DecodesEveryRowFilterToArgbInNetworkOrder) {
  const std::vector<unsigned char> rgba = fixture("filters.rgba");
  ASSERT_EQ(rgba.size(), 6u * 10u * 4u);
  const auto decoded = decodePng(fixture("filters.png"));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text;
  EXPECT_EQ(decoded->width, 6);
  EXPECT_EQ(decoded->height, 10);
  std::vector<unsigned char> argb;
  for (std::size_t at = 0; at < rgba.size(); at += 4) {
    argb.insert(argb.end(), {rgba[at + 3], rgba[at], rgba[at + 1], rgba[at + 2]});
  }
  EXPECT_EQ(decoded->argb, argb);
}

TEST(IconPixmaps, TheProgramIconGivesOnePictureForEachSize) {
  const auto pixmaps = shell::iconPixmaps(assets::iconData);
  ASSERT_TRUE(pixmaps.ok()) << pixmaps.error().text;
  std::vector<int> sizes;
  for (const IconPixmap& pixmap : *pixmaps) {
    sizes.push_back(pixmap.width);
    EXPECT_EQ(pixmap.height, pixmap.width);
    ASSERT_EQ(pixmap.argb.size(), std::size_t(pixmap.width) * pixmap.width * 4);
    EXPECT_EQ(pixmap.argb.front(), 0) << "the corner is transparent";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128, 256}));
}

TEST(IconPixmaps, RefusesWhatItCannotRead) {
  // Offsets into filters.png: the header's fields start at 16, the pixel data at 41.
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> spoil;
  };
  const Case cases[] = {
      {"not a PNG", [](auto& png) { png[1] = 'Q'; }},
      {"cut inside the pixel data", [](auto& png) { png.erase(png.begin() + 100, png.end()); }},
      {"no end chunk", [](auto& png) { png.erase(png.end() - 12, png.end()); }},
      {"16 bits per channel", [](auto& png) { png[24] = 16; }},
      {"palette colours", [](auto& png) { png[25] = 3; }},
      {"interlaced", [](auto& png) { png[28] = 1; }},
      {"zero width", [](auto& png) { png[16] = png[17] = png[18] = png[19] = 0; }},
      {"wider than any icon", [](auto& png) { png[17] = 0x10; }},
      {"taller than its data", [](auto& png) { png[23] = 11; }},
      {"damaged pixel data", [](auto& png) { png[60] ^= 0xff; }},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> png = fixture("filters.png");
    ASSERT_FALSE(png.empty());
    c.spoil(png);
    EXPECT_FALSE(decodePng(png).ok()) << c.what;
  }
  std::vector<unsigned char> ico(assets::iconData.begin(), assets::iconData.end());
  ico[6 + 12] += 1;  // the first image starts one byte late, inside no PNG
  EXPECT_FALSE(shell::iconPixmaps(ico).ok());
}

}  // namespace
