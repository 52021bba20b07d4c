#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"

namespace {

using platform::PathStyle;

struct CleanCase {
  PathStyle style;
  const char* input;
  const char* expected;
};

class CleanPath : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanPath, IsLexicalAndKeepsRoots) {
  EXPECT_EQ(platform::cleanPath(GetParam().input, GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CleanPath,
    testing::Values(CleanCase{PathStyle::windows, "C:/Users/me/webapp", R"(C:\Users\me\webapp)"},
                    CleanCase{PathStyle::windows, R"(C:\a\\\b\/c\)", R"(C:\a\b\c)"},
                    CleanCase{PathStyle::windows, R"(C:\)", R"(C:\)"},
                    CleanCase{PathStyle::windows, "C:/", R"(C:\)"},
                    CleanCase{PathStyle::windows, R"(C:\..)", R"(C:\)"},
                    CleanCase{PathStyle::windows, R"(C:\a\..\..\b)", R"(C:\b)"},
                    CleanCase{PathStyle::windows, R"(C:\a\.\b\.)", R"(C:\a\b)"},
                    CleanCase{PathStyle::windows, "C:", "C:"},
                    CleanCase{PathStyle::windows, R"(C:a\..\b)", "C:b"},
                    CleanCase{PathStyle::windows, R"(C:..\a)", R"(C:..\a)"},
                    CleanCase{PathStyle::windows, R"(\)", R"(\)"},
                    CleanCase{PathStyle::windows, R"(\..\a\)", R"(\a)"},
                    CleanCase{PathStyle::windows, R"(..\a)", R"(..\a)"},
                    CleanCase{PathStyle::windows, R"(a\..\..\b)", R"(..\b)"},
                    CleanCase{PathStyle::windows, R"(a\..)", "."},
                    CleanCase{PathStyle::windows, "", "."},
                    CleanCase{PathStyle::windows, R"(a\..\C:x)", R"(.\C:x)"},
                    CleanCase{PathStyle::windows, "//server/share/dir/", R"(\\server\share\dir)"},
                    CleanCase{PathStyle::windows, R"(\\server\share)", R"(\\server\share)"},
                    CleanCase{PathStyle::windows, R"(\\server\share\x\..\..)",
                              R"(\\server\share\)"},
                    CleanCase{PathStyle::windows, R"(\\\a)", R"(\a)"}));

INSTANTIATE_TEST_SUITE_P(
    Posix, CleanPath,
    testing::Values(
        CleanCase{PathStyle::posix, "/a//b/", "/a/b"}, CleanCase{PathStyle::posix, "/", "/"},
        CleanCase{PathStyle::posix, "//a", "/a"}, CleanCase{PathStyle::posix, "/../a/./b/..", "/a"},
        CleanCase{PathStyle::posix, "../a", "../a"},
        CleanCase{PathStyle::posix, "a/../../b", "../b"}, CleanCase{PathStyle::posix, "a/..", "."},
        CleanCase{PathStyle::posix, "", "."}, CleanCase{PathStyle::posix, R"(a\b\..)", R"(a\b\..)"},
        CleanCase{PathStyle::posix, "C:/x", "C:/x"}, CleanCase{PathStyle::posix, "/a/b", "/a/b"},
        CleanCase{PathStyle::posix, "a/b", "a/b"}, CleanCase{PathStyle::posix, "a/", "a"},
        CleanCase{PathStyle::posix, "/a/.", "/a"}, CleanCase{PathStyle::posix, "/..", "/"},
        CleanCase{PathStyle::posix, ".", "."}, CleanCase{PathStyle::posix, "..", ".."},
        CleanCase{PathStyle::posix, "/.../.a", "/.../.a"},
        CleanCase{PathStyle::posix, "../../a/..", "../.."},
        CleanCase{PathStyle::posix, "a//b/./c/", "a/b/c"},
        CleanCase{PathStyle::posix, "/../../..", "/"},
        CleanCase{PathStyle::posix, "/a/b/../c/", "/a/c"}));

struct JoinCase {
  PathStyle style;
  const char* first;
  const char* second;
  const char* expected;
};

class JoinPath : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinPath, PutsOneSeparatorBetweenThenCleans) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(platform::joinPath(c.first, c.second, c.style), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, JoinPath,
    testing::Values(JoinCase{PathStyle::windows, R"(C:\app)", "webapp", R"(C:\app\webapp)"},
                    JoinCase{PathStyle::windows, "C:", "webapp", "C:webapp"},
                    JoinCase{PathStyle::windows, R"(C:\)", "webapp", R"(C:\webapp)"},
                    JoinCase{PathStyle::windows, R"(C:\)", R"(\\webapp)", R"(C:\webapp)"},
                    JoinCase{PathStyle::windows, "C:/app/", "/webapp/", R"(C:\app\webapp)"},
                    JoinCase{PathStyle::windows, R"(C:\app)", R"(..\..\up)", R"(C:\up)"},
                    JoinCase{PathStyle::windows, "a", "b", R"(a\b)"},
                    JoinCase{PathStyle::windows, R"(\)", R"(\server\share)", R"(\server\share)"},
                    JoinCase{PathStyle::windows, R"(\\server\share)", "x", R"(\\server\share\x)"},
                    JoinCase{PathStyle::windows, "", "x", "x"},
                    JoinCase{PathStyle::windows, R"(C:\x\)", "", R"(C:\x)"}));

INSTANTIATE_TEST_SUITE_P(Posix, JoinPath,
                         testing::Values(JoinCase{PathStyle::posix, "/opt/app", "webapp",
                                                  "/opt/app/webapp"},
                                         JoinCase{PathStyle::posix, "/", "a", "/a"},
                                         JoinCase{PathStyle::posix, "/a/", "//b/", "/a/b"},
                                         JoinCase{PathStyle::posix, "a", "../..", ".."},
                                         JoinCase{PathStyle::posix, "/", "/server/x", "/server/x"},
                                         JoinCase{PathStyle::posix, "C:", "x", "C:/x"}));

// Parts that are clean already join as joinPath joins them.
TEST(JoinCleanPaths, GivesWhatJoinPathGivesForCleanParts) {
  const JoinCase cases[] = {
      {PathStyle::windows, R"(C:\app)", "webapp/sub/x.html", R"(C:\app\webapp\sub\x.html)"},
      {PathStyle::windows, R"(C:\)", "webapp", R"(C:\webapp)"},
      {PathStyle::windows, "C:", "webapp", "C:webapp"},
      {PathStyle::windows, R"(\\server\share)", "x", R"(\\server\share\x)"},
      {PathStyle::posix, "/opt/app", "webapp/x", "/opt/app/webapp/x"},
      {PathStyle::posix, "/", "a", "/a"},
      {PathStyle::posix, "/opt", "", "/opt"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(platform::joinCleanPaths(c.first, c.second, c.style), c.expected) << c.first;
    EXPECT_EQ(platform::joinPath(c.first, c.second, c.style), c.expected) << c.first;
  }
}

struct ParentCase {
  PathStyle style;
  const char* path;
  const char* expected;
};

class ParentPath : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentPath, DropsTheLastElementAndKeepsRoots) {
  EXPECT_EQ(platform::parentPath(GetParam().path, GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Both, ParentPath,
    testing::Values(
        ParentCase{PathStyle::windows, R"(C:\Program Files\gmc\gmc.exe)",
                   R"(C:\Program Files\gmc)"},
        ParentCase{PathStyle::windows, R"(C:\gmc.exe)", R"(C:\)"},
        ParentCase{PathStyle::windows, R"(C:\)", R"(C:\)"},
        ParentCase{PathStyle::windows, "C:gmc.exe", "C:"},
        ParentCase{PathStyle::windows, "C:/dir/sub/", R"(C:\dir)"},
        ParentCase{PathStyle::windows, R"(\\server\share\gmc.exe)", R"(\\server\share\)"},
        ParentCase{PathStyle::windows, R"(\\server\share)", R"(\\server\share)"},
        ParentCase{PathStyle::windows, "gmc.exe", "."},
        ParentCase{PathStyle::posix, "/usr/bin/gmc", "/usr/bin"},
        ParentCase{PathStyle::posix, "/gmc", "/"}, ParentCase{PathStyle::posix, "/", "/"},
        ParentCase{PathStyle::posix, "a/b/", "a"}, ParentCase{PathStyle::posix, "gmc", "."}));

TEST(IsAbsolutePath, NeedsARootedDriveOrAShareOnWindows) {
  EXPECT_TRUE(platform::isAbsolutePath(R"(C:\x)", PathStyle::windows));
  EXPECT_TRUE(platform::isAbsolutePath("C:/", PathStyle::windows));
  EXPECT_TRUE(platform::isAbsolutePath(R"(\\server\share\x)", PathStyle::windows));
  EXPECT_FALSE(platform::isAbsolutePath("C:x", PathStyle::windows));
  EXPECT_FALSE(platform::isAbsolutePath(R"(\x)", PathStyle::windows));
  EXPECT_FALSE(platform::isAbsolutePath("x", PathStyle::windows));
  EXPECT_TRUE(platform::isAbsolutePath("/x", PathStyle::posix));
  EXPECT_FALSE(platform::isAbsolutePath("x", PathStyle::posix));
  EXPECT_FALSE(platform::isAbsolutePath(R"(C:\x)", PathStyle::posix));
}

struct ExtendedCase {
  std::string path;
  std::string expected;
};

class ExtendedLengthPath : public testing::TestWithParam<ExtendedCase> {};

TEST_P(ExtendedLengthPath, PrefixesLongAbsolutePathsOnly) {
  EXPECT_EQ(platform::extendedLengthPath(GetParam().path), GetParam().expected);
}

// 242 units of folders: with "C:\" and "\ab" a path of 248 units, the first that is too long.
const std::string deep = std::string(120, 'd') + "\\" + std::string(121, 'e');
// Three bytes of UTF-8 but one UTF-16 unit each; four bytes and two units for U+1F600.
const std::string wideDeep = [] {
  std::string text;
  for (int i = 0; i < 242; ++i) text += "\xE2\x82\xAC";
  return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Windows, ExtendedLengthPath,
    testing::Values(
        ExtendedCase{"C:\\" + deep + "\\a", "C:\\" + deep + "\\a"},
        ExtendedCase{"C:\\" + deep + "\\ab", "\\\\?\\C:\\" + deep + "\\ab"},
        ExtendedCase{"C:\\" + wideDeep + "\\a", "C:\\" + wideDeep + "\\a"},
        ExtendedCase{"C:\\" + wideDeep + "\\ab", "\\\\?\\C:\\" + wideDeep + "\\ab"},
        ExtendedCase{"C:\\" + deep + "\\\xF0\x9F\x98\x80",
                     "\\\\?\\C:\\" + deep + "\\\xF0\x9F\x98\x80"},
        ExtendedCase{"\\\\srv\\share\\" + deep, "\\\\?\\UNC\\srv\\share\\" + deep},
        ExtendedCase{"\\\\?\\C:\\" + deep, "\\\\?\\C:\\" + deep},
        ExtendedCase{"\\\\?\\UNC\\srv\\share\\" + deep, "\\\\?\\UNC\\srv\\share\\" + deep},
        ExtendedCase{"\\\\.\\pipe\\" + deep, "\\\\.\\pipe\\" + deep},
        ExtendedCase{deep + "\\relative", deep + "\\relative"},
        ExtendedCase{"C:" + deep + "\\drive-relative", "C:" + deep + "\\drive-relative"},
        ExtendedCase{"\\" + deep + "\\rooted", "\\" + deep + "\\rooted"},
        ExtendedCase{"C:\\short", "C:\\short"}));

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST(ProcessLocations, MatchTheSystemsView) {
  const std::optional<std::string> current = platform::currentDirectory();
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(platform::cleanPath(*current),
            platform::cleanPath(utf8(std::filesystem::current_path())));

  const platform::Result<std::string> absolute = platform::absolutePath("sub/../gmc.html/");
  ASSERT_TRUE(absolute.ok()) << absolute.error().text;
  EXPECT_EQ(*absolute, platform::joinPath(*current, "gmc.html"));

  const std::optional<std::string> executable = platform::executablePath();
  ASSERT_TRUE(executable.has_value());
  EXPECT_TRUE(platform::isAbsolutePath(*executable)) << *executable;
  EXPECT_TRUE(platform::fileExists(*executable)) << *executable;
  EXPECT_EQ(utf8(std::filesystem::path(*executable).stem()), "unit_tests");
}

}  // namespace
