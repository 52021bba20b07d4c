#include "shell/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::ScopedEnvironmentVariable;
using testsupport::TemporaryFolder;

bool onWindows() { return platform::nativePathStyle == platform::PathStyle::windows; }

TEST(Notice, WritesCaptionAndTextToStandardErrorOnLinux) {
  if (onWindows()) GTEST_SKIP() << "a real box would wait for a click";
  testing::internal::CaptureStderr();
  shell::messageBox("Ostrel GM Counter", "Server failed to bind 127.0.0.1:8012:\nreason");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Ostrel GM Counter\nServer failed to bind 127.0.0.1:8012:\nreason\n");
}

TEST(Notice, ShowsNothingForATextHoldingAZeroCharacter) {
  if (onWindows()) GTEST_SKIP() << "a real box would wait for a click";
  testing::internal::CaptureStderr();
  shell::messageBox(std::string("Ostrel\0GM", 9), "text");
  shell::messageBox("Ostrel GM Counter", std::string("te\0xt", 5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(OpenBrowser, HandsTheAddressToTheDesktopOpener) {
  if (onWindows()) GTEST_SKIP() << "would open the default browser";
  TemporaryFolder folder;
  const std::string report = folder.path("opened");
  const std::string opener =
      folder.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > '" + report +
                                       ".tmp'\n/bin/mv '" + report + ".tmp' '" + report + "'\n");
  std::filesystem::permissions(testsupport::fromUtf8(opener), std::filesystem::perms::owner_all);
  {
    const ScopedEnvironmentVariable path("PATH", folder.path("bin"));
    const platform::Result<void> opened = shell::openBrowser("http://127.0.0.1:8012/gmc.html");
    ASSERT_TRUE(opened.ok()) << opened.error().text;
  }
  for (int attempt = 0; attempt < 600 && !std::filesystem::exists(report); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(report);
  const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "http://127.0.0.1:8012/gmc.html");

  TemporaryFolder empty;
  const ScopedEnvironmentVariable path("PATH", empty.path());
  EXPECT_FALSE(shell::openBrowser("http://127.0.0.1:8012/gmc.html").ok());
}

}  // namespace
