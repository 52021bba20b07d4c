#include <string>

#include <gtest/gtest.h>

#include "server/ranges.h"
#include "unit/body_text.h"

namespace {

using testsupport::bodyLayout;

TEST(PlanMultipart, LaysOutTheWholeBody) {
  const server::MultipartPlan plan =
      server::planMultipart({{4, 2}, {0, 3}}, 10, "text/plain; charset=utf-8", "b0und", nullptr);
  EXPECT_EQ(plan.contentType, "multipart/byteranges; boundary=b0und");
  EXPECT_EQ(bodyLayout(plan.body),
            "--b0und\r\n"
            "Content-Range: bytes 4-5/10\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "\r\n"
            "{4,2}"
            "\r\n--b0und\r\n"
            "Content-Range: bytes 0-2/10\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "\r\n"
            "{0,3}"
            "\r\n--b0und--\r\n");
}

bool isLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(NewBoundary, IsSixtyLowerHexDigitsDrawnAnew) {
  const auto first = server::newBoundary();
  const auto second = server::newBoundary();
  ASSERT_TRUE(first.ok()) << first.error().text;
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_EQ(first->size(), 60u);
  EXPECT_TRUE(isLowerHex(*first)) << *first;
  EXPECT_EQ(second->size(), 60u);
  EXPECT_TRUE(isLowerHex(*second)) << *second;
  EXPECT_NE(*first, *second);
}

}  // namespace
