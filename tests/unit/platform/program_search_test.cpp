#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>

#include "platform/process.h"

namespace {

struct SearchCase {
  const char* name;
  std::string currentDirectory;
  bool searchCurrentDirectory;
  std::optional<std::string> path;
  std::optional<std::string> pathExt;
  std::set<std::string> files;
  const char* expected;  // nullptr: the search fails
};

class FindWindowsProgram : public testing::TestWithParam<SearchCase> {};

TEST_P(FindWindowsProgram, FollowsTheInterpretersRulesWithoutTheCurrentDirectory) {
  const SearchCase& c = GetParam();
  platform::ProgramSearch search;
  search.currentDirectory = c.currentDirectory;
  search.searchCurrentDirectory = c.searchCurrentDirectory;
  search.path = c.path;
  search.pathExt = c.pathExt;
  search.isFile = [&](const std::string& candidate) { return c.files.count(candidate) > 0; };
  // Windows names are matched regardless of case, so two spellings can lead to one file.
  search.isSameFile = [](const std::string& first, const std::string& second) {
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  };

  const platform::Result<std::string> found = platform::findWindowsProgram("cmd", search);
  if (c.expected == nullptr) {
    ASSERT_FALSE(found.ok()) << *found;
    EXPECT_EQ(found.error().kind, platform::ErrorKind::notFound);
  } else {
    ASSERT_TRUE(found.ok()) << found.error().text;
    EXPECT_EQ(*found, c.expected);
  }
}

const std::string system32 = R"(C:\Windows\system32)";
const std::string systemCmd = R"(C:\Windows\system32\cmd.exe)";
const std::string plantedCmd = R"(C:\Users\me\Downloads\cmd.exe)";

INSTANTIATE_TEST_SUITE_P(
    Cases, FindWindowsProgram,
    testing::Values(
        SearchCase{"ThroughPath",
                   R"(C:\Users\me)",
                   true,
                   system32 + R"(;C:\Windows)",
                   ".COM;.EXE;.BAT;.CMD",
                   {systemCmd},
                   R"(C:\Windows\system32\cmd.exe)"},
        SearchCase{"PathEntriesInOrder",
                   R"(C:\Users\me)",
                   true,
                   R"(C:\Tools;)" + system32,
                   std::nullopt,
                   {systemCmd, R"(C:\Tools\cmd.bat)"},
                   R"(C:\Tools\cmd.bat)"},
        SearchCase{"ForwardSlashesAndTrailingSeparator",
                   R"(C:\Users\me)",
                   true,
                   "C:/Windows/system32/",
                   std::nullopt,
                   {systemCmd},
                   R"(C:\Windows\system32\cmd.exe)"},
        SearchCase{"EmptyEntriesSkipped",
                   R"(C:\Users\me)",
                   true,
                   ";;" + system32 + ";",
                   std::nullopt,
                   {systemCmd},
                   R"(C:\Windows\system32\cmd.exe)"},
        SearchCase{"PathExtOrderAndLowerCase",
                   R"(C:\Users\me)",
                   true,
                   R"(C:\bin)",
                   ".EXE;.COM",
                   {R"(C:\bin\cmd.com)", R"(C:\bin\cmd.exe)"},
                   R"(C:\bin\cmd.exe)"},
        SearchCase{"DefaultExtensionsWhenUnset",
                   R"(C:\Users\me)",
                   true,
                   R"(C:\bin)",
                   std::nullopt,
                   {R"(C:\bin\cmd.cmd)", R"(C:\bin\cmd.com)"},
                   R"(C:\bin\cmd.com)"},
        SearchCase{"DefaultExtensionsWhenEmpty",
                   R"(C:\Users\me)",
                   true,
                   R"(C:\bin)",
                   "",
                   {R"(C:\bin\cmd.bat)"},
                   R"(C:\bin\cmd.bat)"},
        SearchCase{"DotAddedAndEmptyPiecesSkipped",
                   R"(C:\Users\me)",
                   true,
                   R"(C:\bin)",
                   ";exe;;",
                   {R"(C:\bin\cmd.exe)"},
                   R"(C:\bin\cmd.exe)"},
        SearchCase{"OnlyListedExtensions",
                   R"(C:\Users\me)",
                   true,
                   R"(C:\bin)",
                   ".exe",
                   {R"(C:\bin\cmd.com)", R"(C:\bin\cmd)"},
                   nullptr},
        SearchCase{"CurrentDirectoryOnlyIsRefused",
                   R"(C:\Users\me\Downloads)",
                   true,
                   R"(C:\Windows)",
                   std::nullopt,
                   {plantedCmd},
                   nullptr},
        SearchCase{"CurrentDirectoryNotSearched",
                   R"(C:\Users\me\Downloads)",
                   false,
                   R"(C:\Windows)",
                   std::nullopt,
                   {plantedCmd},
                   nullptr},
        SearchCase{"CurrentDirectoryMatchRefusesAnotherThroughPath",
                   R"(C:\Users\me\Downloads)",
                   true,
                   system32,
                   std::nullopt,
                   {plantedCmd, systemCmd},
                   nullptr},
        SearchCase{"CurrentDirectoryIgnoredWhenNotSearched",
                   R"(C:\Users\me\Downloads)",
                   false,
                   system32,
                   std::nullopt,
                   {plantedCmd, systemCmd},
                   R"(C:\Windows\system32\cmd.exe)"},
        SearchCase{"SameFileThroughPathIsUsed",
                   R"(C:\WINDOWS\System32)",
                   true,
                   system32,
                   std::nullopt,
                   {R"(C:\WINDOWS\System32\cmd.exe)", systemCmd},
                   R"(C:\Windows\system32\cmd.exe)"},
        SearchCase{"RelativeEntryMatchIsRefused",
                   R"(C:\Users\me)",
                   true,
                   "bin;" + system32,
                   std::nullopt,
                   {R"(bin\cmd.exe)", systemCmd},
                   nullptr},
        SearchCase{"DotEntryIsRelativeToo",
                   system32,
                   true,
                   ".;" + system32,
                   std::nullopt,
                   {systemCmd, R"(cmd.exe)"},
                   nullptr},
        SearchCase{"DriveRelativeEntryIsRelative",
                   R"(C:\Users\me)",
                   true,
                   "C:Windows",
                   std::nullopt,
                   {R"(C:Windows\cmd.exe)"},
                   nullptr},
        SearchCase{"RelativeEntryWithoutMatchIsHarmless",
                   R"(C:\Users\me)",
                   true,
                   "bin;" + system32,
                   std::nullopt,
                   {systemCmd},
                   R"(C:\Windows\system32\cmd.exe)"},
        SearchCase{
            "NoPath", R"(C:\Users\me)", true, std::nullopt, std::nullopt, {systemCmd}, nullptr}),
    [](const testing::TestParamInfo<SearchCase>& tested) {
      return std::string(tested.param.name);
    });

TEST(FindWindowsProgram, TriesANameWithPathSyntaxAsItStands) {
  platform::ProgramSearch search;
  search.path = R"(C:\Windows)";
  search.isFile = [](const std::string& candidate) { return candidate == R"(D:\tools\cmd.exe)"; };
  const platform::Result<std::string> found =
      platform::findWindowsProgram(R"(D:\tools\cmd)", search);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(*found, R"(D:\tools\cmd.exe)");
}

}  // namespace
