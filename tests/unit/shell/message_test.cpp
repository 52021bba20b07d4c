#include "shell/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::onWindows;

using testsupport::ScopedEnvironmentVariable;
using testsupport::TemporaryFolder;

// Neither display variable set, as on a server: notices go to standard error.
struct NoDisplay {
  ScopedEnvironmentVariable x{"DISPLAY", std::nullopt};
  ScopedEnvironmentVariable wayland{"WAYLAND_DISPLAY", std::nullopt};
};

std::string readFile(const std::string& path) {
  std::ifstream in(testsupport::fromUtf8(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool awaitFile(const std::string& path) {
  for (int attempt = 0; attempt < 600 && !std::filesystem::exists(path); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::filesystem::exists(path);
}

// A stand-in dialog program on its own PATH: records its arguments, zero-separated, then stays open
// until the test dismisses it (bounded, so a broken build cannot hang the suite).
class FakeDialogs {
 public:
  explicit FakeDialogs(std::initializer_list<const char*> programs) {
    for (const char* program : programs) {
      const std::string script = folder_.write(
          std::string("bin/") + program,
          "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + record() + ".tmp'\n/bin/mv '" + record() +
              ".tmp' '" + record() + "'\nn=0\nwhile [ ! -e '" + dismissal() +
              "' ] && [ $n -lt 600 ]; do /bin/sleep 0.05; n=$((n+1)); done\n");
      std::filesystem::permissions(testsupport::fromUtf8(script),
                                   std::filesystem::perms::owner_all);
    }
    folder_.makeDirectory("bin");
  }
  std::string bin() const { return folder_.path("bin"); }
  std::string record() const { return folder_.path("arguments"); }
  std::string dismissal() const { return folder_.path("dismissed"); }
  void dismiss() const { folder_.write("dismissed", ""); }
  // The program's name and arguments as it received them.
  std::vector<std::string> arguments() const {
    std::vector<std::string> words;
    std::string all = readFile(record());
    for (std::size_t at = 0, end; (end = all.find('\0', at)) != std::string::npos; at = end + 1) {
      words.push_back(all.substr(at, end - at));
    }
    if (!words.empty()) words.front() = std::filesystem::path(words.front()).filename().string();
    return words;
  }

 private:
  TemporaryFolder folder_;
};

TEST(Notice, WritesCaptionAndTextToStandardErrorWithoutADisplay) {
  if (onWindows()) GTEST_SKIP() << "a real box would wait for a click";
  const NoDisplay none;
  const FakeDialogs dialogs{"zenity"};
  const ScopedEnvironmentVariable path("PATH", dialogs.bin());
  testing::internal::CaptureStderr();
  shell::messageBox("Ostrel GM Counter", "Server failed to bind 127.0.0.1:8012:\nreason");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Ostrel GM Counter\nServer failed to bind 127.0.0.1:8012:\nreason\n");
  EXPECT_FALSE(std::filesystem::exists(dialogs.record()));
}

TEST(Notice, ShowsNothingForATextHoldingAZeroCharacter) {
  if (onWindows()) GTEST_SKIP() << "a real box would wait for a click";
  for (const bool display : {false, true}) {
    const NoDisplay none;
    const ScopedEnvironmentVariable x("DISPLAY",
                                      display ? std::optional<std::string>(":0") : std::nullopt);
    const FakeDialogs dialogs{"zenity"};
    const ScopedEnvironmentVariable path("PATH", dialogs.bin());
    testing::internal::CaptureStderr();
    shell::messageBox(std::string("Ostrel\0GM", 9), "text");
    shell::messageBox("Ostrel GM Counter", std::string("te\0xt", 5));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(dialogs.record()));
  }
}

TEST(Notice, OnADisplayADialogProgramShowsItUntilDismissed) {
  if (onWindows()) GTEST_SKIP() << "a real box would wait for a click";
  if (!testsupport::failedStartIsReported()) GTEST_SKIP() << testsupport::failedStartUnseen;
  const std::string caption = "Ostrel GM Counter 1.0.0";
  const std::string text = "-- Line one <b>&amp;\\n\n\n  http://127.0.0.1:8012/gmc.html";
  struct Case {
    const char* variable;
    std::initializer_list<const char*> installed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"DISPLAY",
       {"zenity", "kdialog"},
       {"zenity", "--info", "--title=" + caption, "--text=" + text, "--no-markup", "--no-wrap",
        "--class=ostrel-gmc", "--name=ostrel-gmc"}},
      {"WAYLAND_DISPLAY",
       {"kdialog"},
       {"kdialog", "--title", caption, "--msgbox", text, "--desktopfile", "ostrel-gmc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.front());
    const NoDisplay none;
    const ScopedEnvironmentVariable display(c.variable, ":7");
    const FakeDialogs dialogs(c.installed);
    const ScopedEnvironmentVariable path("PATH", dialogs.bin());
    testing::internal::CaptureStderr();
    auto shown = std::async(std::launch::async, [&] { shell::messageBox(caption, text); });
    ASSERT_TRUE(awaitFile(dialogs.record()));
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "returned before the dialog was dismissed";
    dialogs.dismiss();
    EXPECT_EQ(shown.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dialogs.arguments(), c.expected);
  }
}

TEST(Notice, OnADisplayWithoutADialogProgramFallsBackToStandardError) {
  if (onWindows()) GTEST_SKIP() << "a real box would wait for a click";
  if (!testsupport::failedStartIsReported()) GTEST_SKIP() << testsupport::failedStartUnseen;
  const NoDisplay none;
  const ScopedEnvironmentVariable display("DISPLAY", ":7");
  const FakeDialogs dialogs{};
  const ScopedEnvironmentVariable path("PATH", dialogs.bin());
  testing::internal::CaptureStderr();
  shell::messageBox("Ostrel GM Counter", "text");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ostrel GM Counter\ntext\n");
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

  if (!testsupport::failedStartIsReported()) GTEST_SKIP() << testsupport::failedStartUnseen;
  TemporaryFolder empty;
  const ScopedEnvironmentVariable path("PATH", empty.path());
  EXPECT_FALSE(shell::openBrowser("http://127.0.0.1:8012/gmc.html").ok());
}

}  // namespace
