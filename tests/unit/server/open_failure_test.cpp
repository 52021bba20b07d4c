#include "server/open_failure.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::ErrorKind;
using platform::PathStyle;

// A file system of a few known paths; every other path cannot be inspected.
class FakeStatus {
 public:
  explicit FakeStatus(std::map<std::string, bool> isDirectory)
      : isDirectory_(std::move(isDirectory)) {}

  platform::Result<platform::FileInfo> operator()(const std::string& path) {
    asked.push_back(path);
    const auto found = isDirectory_.find(path);
    if (found == isDirectory_.end()) return platform::Error{"no " + path, ErrorKind::other};
    return platform::FileInfo{found->second, 0, 0};
  }

  std::vector<std::string> asked;

 private:
  std::map<std::string, bool> isDirectory_;
};

const platform::Error otherError{"open failed", ErrorKind::other};

TEST(OpenFailure, KindsAnswerWithoutAWalk) {
  FakeStatus status({});
  auto statusOf = [&status](const std::string& path) { return status(path); };
  EXPECT_EQ(server::openFailureAnswer({"x", ErrorKind::notFound}, "/w/x", statusOf).status, 404);
  EXPECT_EQ(server::openFailureAnswer({"x", ErrorKind::accessDenied}, "/w/x", statusOf).status,
            403);
  EXPECT_TRUE(status.asked.empty());
  EXPECT_EQ(server::infoFailureAnswer({"x", ErrorKind::notFound}).message, "404 page not found");
  EXPECT_EQ(server::infoFailureAnswer({"x", ErrorKind::accessDenied}).message, "403 Forbidden");
  EXPECT_EQ(server::infoFailureAnswer(otherError).message, "500 Internal Server Error");
}

TEST(OpenFailure, WalkFindsAFileWhereAFolderBelongs) {
  FakeStatus status({{"/srv", true}, {"/srv/web", true}, {"/srv/web/gmc.html", false}});
  auto statusOf = [&status](const std::string& path) { return status(path); };
  const server::FailureAnswer answer =
      server::openFailureAnswer(otherError, "/srv/web/gmc.html/x", statusOf, PathStyle::posix);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.message, "404 page not found");
  EXPECT_EQ(status.asked, (std::vector<std::string>{"/srv", "/srv/web", "/srv/web/gmc.html"}));
}

TEST(OpenFailure, WalkEndsWith500OnAnUnreadablePrefixOrOnlyFolders) {
  FakeStatus status({{"/srv", true}, {"/srv/web", true}, {"/srv/web/d", true}});
  auto statusOf = [&status](const std::string& path) { return status(path); };
  const server::FailureAnswer unreadable =
      server::openFailureAnswer(otherError, "/srv/web/nothing/x", statusOf, PathStyle::posix);
  EXPECT_EQ(unreadable.status, 500);
  EXPECT_EQ(unreadable.message, "500 Internal Server Error");
  EXPECT_EQ(status.asked.back(), "/srv/web/nothing");
  EXPECT_EQ(server::openFailureAnswer(otherError, "/srv/web/d", statusOf, PathStyle::posix).status,
            500);
}

TEST(OpenFailure, WalkSplitsWindowsPathsAtBackslashes) {
  FakeStatus status({{"C:", true}, {"C:\\web", true}, {"C:\\web\\page.html", false}});
  auto statusOf = [&status](const std::string& path) { return status(path); };
  EXPECT_EQ(
      server::openFailureAnswer(otherError, "C:\\web\\page.html\\x", statusOf, PathStyle::windows)
          .status,
      404);
  EXPECT_EQ(status.asked, (std::vector<std::string>{"C:", "C:\\web", "C:\\web\\page.html"}));
}

}  // namespace
