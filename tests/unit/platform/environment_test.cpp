#include "platform/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/paths.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::onWindows;

using testsupport::ScopedEnvironmentVariable;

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

}  // namespace
