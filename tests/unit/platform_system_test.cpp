#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/system_error.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::ScopedEnvironmentVariable;

bool onWindows() { return platform::nativePathStyle == platform::PathStyle::windows; }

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

TEST(EnvironmentVariable, TellsUnsetFromEmpty) {
  const char* name = "OSTREL_GMC_TEST_VARIABLE";
  {
    const ScopedEnvironmentVariable set(name, "C:\\gm \xC3\xBC");
    EXPECT_EQ(platform::environmentVariable(name), "C:\\gm \xC3\xBC");
  }
  {
    const ScopedEnvironmentVariable empty(name, "");
    EXPECT_EQ(platform::environmentVariable(name), "");
  }
  const ScopedEnvironmentVariable unset(name, std::nullopt);
  EXPECT_EQ(platform::environmentVariable(name), std::nullopt);
  EXPECT_EQ(platform::environmentVariable(std::string("PATH\0X", 6)), std::nullopt);
}

TEST(EnvironmentVariable, MatchesNamesRegardlessOfCaseOnWindows) {
  if (!onWindows()) GTEST_SKIP() << "names are case-sensitive here";
  const ScopedEnvironmentVariable set("Ostrel_Gmc_Test_Variable", "x");
  EXPECT_EQ(platform::environmentVariable("OSTREL_GMC_TEST_VARIABLE"), "x");
}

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
