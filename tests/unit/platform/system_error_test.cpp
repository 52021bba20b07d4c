#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::onWindows;

TEST(SystemErrorText, IsTheSystemsTextWithoutALineBreak) {
  const std::vector<int> codes = onWindows() ? std::vector<int>{2, 3, 5, 53, 10048, 10061}
                                             : std::vector<int>{ENOENT, EACCES, EADDRINUSE};
  for (const int code : codes) {
    const std::string text = platform::systemErrorText(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_NE(text.back(), '\n') << code;
    EXPECT_NE(text.back(), '\r') << code;
  }
  if (!onWindows()) {
    EXPECT_EQ(platform::systemErrorText(ENOENT), "No such file or directory");
  }
}

TEST(SystemErrorText, NamesTheCodeWhenWindowsHasNoText) {
  if (!onWindows()) GTEST_SKIP() << "Windows message tables";
  EXPECT_EQ(platform::systemErrorText(0x1FFFFFFF), "winapi error #536870911");
}

}  // namespace
