#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::onWindows;

using testsupport::ScopedEnvironmentVariable;
using testsupport::TemporaryFolder;

// Waits, boundedly, for an effect of a process that runs on its own.
bool eventually(const std::function<bool()>& condition) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(testsupport::fromUtf8(path));
  std::vector<std::string> result;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
  }
  return result;
}

bool exists(const std::string& path) {
  return std::filesystem::exists(testsupport::fromUtf8(path));
}

TEST(StartDetached, FailsWhenTheProgramIsNowhereOnPath) {
  if (!testsupport::failedStartIsReported()) GTEST_SKIP() << testsupport::failedStartUnseen;
  TemporaryFolder empty;
  const ScopedEnvironmentVariable path("PATH", empty.path());
  const platform::Result<void> started =
      platform::startDetached("gmc-no-such-tool", {"gmc-no-such-tool", "x"});
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().text.find("gmc-no-such-tool"), std::string::npos);
}

TEST(StartDetached, RefusesAnArgumentHoldingAZeroCharacter) {
  const std::string program = onWindows() ? "cmd" : "true";
  EXPECT_FALSE(platform::startDetached(program, {program, std::string("a\0b", 3)}).ok());
}

TEST(StartDetached, RunsTheProgramOnTheNullDeviceAndReapsIt) {
  if (onWindows()) GTEST_SKIP() << "Linux process table";
  TemporaryFolder folder;
  const std::string report = folder.path("report");
  const std::string tool =
      folder.write("bin/gmc-fake-tool",
                   "#!/bin/sh\n"
                   "PATH=/usr/bin:/bin\n"
                   "in=$(readlink /proc/$$/fd/0)\n"
                   "out=$(readlink /proc/$$/fd/1)\n"
                   "err=$(readlink /proc/$$/fd/2)\n"
                   "printf '%s\\n' \"$$\" \"$1\" \"$2\" \"$in\" \"$out\" \"$err\""
                   " > '" +
                       report +
                       ".tmp'\n"
                       "mv '" +
                       report + ".tmp' '" + report + "'\n");
  std::filesystem::permissions(testsupport::fromUtf8(tool), std::filesystem::perms::owner_all);
  {
    const ScopedEnvironmentVariable path("PATH", folder.path("bin"));
    const platform::Result<void> started =
        platform::startDetached("gmc-fake-tool", {"gmc-fake-tool", "two words", "a&b?c=\"d\""});
    ASSERT_TRUE(started.ok()) << started.error().text;
  }
  ASSERT_TRUE(eventually([&] { return exists(report); }));
  const std::vector<std::string> seen = lines(report);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1], "two words");
  EXPECT_EQ(seen[2], "a&b?c=\"d\"");
  EXPECT_EQ(seen[3], "/dev/null");
  EXPECT_EQ(seen[4], "/dev/null");
  EXPECT_EQ(seen[5], "/dev/null");
  // A finished child that nobody waits for stays in the process table as a zombie.
  EXPECT_TRUE(eventually([&] { return !exists("/proc/" + seen[0]); })) << "pid " << seen[0];
}

TEST(StartDetached, StartsTheInterpreterFoundThroughPath) {
  if (!onWindows()) GTEST_SKIP() << "the Windows command interpreter";
  TemporaryFolder folder;
  const std::string report = folder.path("report.txt");
  if (report.find(' ') != std::string::npos) GTEST_SKIP() << "the temporary folder holds a blank";
  const platform::Result<void> started =
      platform::startDetached("cmd", {"cmd", "/c", "echo started>" + report});
  ASSERT_TRUE(started.ok()) << started.error().text;
  ASSERT_TRUE(eventually([&] { return exists(report) && !lines(report).empty(); }));
  EXPECT_EQ(lines(report).front(), "started");
}

}  // namespace
