#include "platform/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(RandomBytes, FillsTheWholeBuffer) {
  std::vector<unsigned char> first(1 << 20, 0);
  std::vector<unsigned char> second(first.size(), 0);
  ASSERT_TRUE(platform::randomBytes(first.data(), first.size()).ok());
  ASSERT_TRUE(platform::randomBytes(second.data(), second.size()).ok());
  EXPECT_NE(first, second);
  // A buffer left partly unfilled keeps its zeros at the end.
  const std::vector<unsigned char> zeros(64, 0);
  EXPECT_NE(std::memcmp(first.data() + first.size() - zeros.size(), zeros.data(), zeros.size()), 0);
  EXPECT_TRUE(platform::randomBytes(nullptr, 0).ok());
}

}  // namespace
