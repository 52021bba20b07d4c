#include "shell/icon_directory.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/icon_data.h"

namespace {

using shell::IconImage;
using shell::pickIconImage;
using shell::readIconDirectory;

std::uint32_t bigEndian(std::span<const unsigned char> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(IconAsset, HoldsRgbaPngImagesInAscendingSizes) {
  const auto images = readIconDirectory(assets::iconData);
  ASSERT_TRUE(images.ok()) << images.error().text;
#ifdef _WIN32
  // Exactly the six that Windows takes.
  const std::vector<int> expected{16, 32, 48, 64, 128, 256};
#else
  // The panels' 22 and 24 pixels besides.
  const std::vector<int> expected{16, 22, 24, 32, 48, 64, 128, 256};
#endif
  ASSERT_EQ(images->size(), expected.size());
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const IconImage& image = (*images)[i];
    EXPECT_EQ(image.size, expected[i]);
    ASSERT_GT(image.bytes.size(), 33u);
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), image.bytes.begin()));
    // IHDR: width, height, then bit depth 8 and colour type 6 (RGBA).
    EXPECT_EQ(bigEndian(image.bytes, 16), std::uint32_t(expected[i]));
    EXPECT_EQ(bigEndian(image.bytes, 20), std::uint32_t(expected[i]));
    EXPECT_EQ(image.bytes[24], 8);
    EXPECT_EQ(image.bytes[25], 6);
  }
}

TEST(IconAsset, DirectoryEntriesDeclareOnePlaneAndThirtyTwoBits) {
  const auto ico = assets::iconData;
  const std::size_t count = ico[4] | ico[5] << 8;
  for (std::size_t entry = 6; entry < 6 + count * 16; entry += 16) {
    EXPECT_EQ(ico[entry + 4] | ico[entry + 5] << 8, 1);
    EXPECT_EQ(ico[entry + 6] | ico[entry + 7] << 8, 32);
  }
  EXPECT_EQ(ico[6 + (count - 1) * 16], 0);  // 256 is stored as 0
}

// A container with one 16-pixel entry whose image field says `length` bytes at `offset`.
std::vector<unsigned char> container(std::uint16_t type, std::uint16_t count, std::uint32_t length,
                                     std::uint32_t offset, std::size_t total) {
  std::vector<unsigned char> bytes(total, 0xAB);
  const auto put = [&bytes](std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, 0, 2);
  put(2, type, 2);
  put(4, count, 2);
  if (total >= 22) {
    put(6, 16, 1);
    put(7, 16, 1);
    put(8, 0, 2);
    put(10, 1, 2);
    put(12, 32, 2);
    put(14, length, 4);
    put(18, offset, 4);
  }
  return bytes;
}

TEST(IconDirectory, ReadsAWellFormedEntry) {
  const auto bytes = container(1, 1, 10, 22, 32);
  const auto images = readIconDirectory(bytes);
  ASSERT_TRUE(images.ok()) << images.error().text;
  ASSERT_EQ(images->size(), 1u);
  EXPECT_EQ((*images)[0].size, 16);
  EXPECT_EQ((*images)[0].bytes.data(), bytes.data() + 22);
  EXPECT_EQ((*images)[0].bytes.size(), 10u);
}

TEST(IconDirectory, RejectsMalformedContainers) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header cut short", {0, 0, 1, 0}},
      {"cursor, not icon", container(2, 1, 10, 22, 32)},
      {"no images", container(1, 0, 10, 22, 32)},
      {"directory cut short", container(1, 2, 10, 22, 32)},
      {"image runs past the end", container(1, 1, 11, 22, 32)},
      {"image starts past the end", container(1, 1, 1, 40, 32)},
      {"offset wraps around", container(1, 1, 16, 0xFFFFFFF8u, 32)},
      {"empty image", container(1, 1, 0, 22, 32)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(readIconDirectory(c.bytes).ok()) << c.name;
  }
}

TEST(IconDirectory, PicksTheWantedSizeElseTheNextLargerElseTheLargest) {
  const auto sizes = [](std::initializer_list<int> list) {
    std::vector<IconImage> images;
    for (int size : list) images.push_back(IconImage{size, {}});
    return images;
  };
  struct Case {
    std::vector<IconImage> images;
    int wanted;
    int picked;
  };
  const Case cases[] = {
      {sizes({16, 32, 48, 64, 128, 256}), 32, 32},
      {sizes({16, 32, 48, 64, 128, 256}), 40, 48},
      {sizes({16, 32, 48, 64, 128, 256}), 8, 16},
      {sizes({16, 32, 48, 64, 128, 256}), 512, 256},
      {sizes({256, 16, 48}), 32, 48},
      {sizes({16}), 24, 16},
  };
  for (const Case& c : cases) {
    const IconImage* picked = pickIconImage(c.images, c.wanted);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->size, c.picked) << "wanted " << c.wanted;
  }
  EXPECT_EQ(pickIconImage({}, 32), nullptr);
}

}  // namespace
