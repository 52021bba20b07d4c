#include "platform/kept_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/receive_count.h"
#include "unit/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// Opens and keeps the file at `path`; the caller's share is dropped, as an answer's is once sent.
std::weak_ptr<const platform::File> openAndKeep(const std::string& path) {
  platform::Result<platform::File> opened = platform::File::open(path);
  EXPECT_TRUE(opened.ok()) << path;
  if (!opened) return {};
  auto file = std::make_shared<const platform::File>(std::move(*opened));
  platform::keepFile(path, file);
  return file;
}

std::string contentOf(const platform::File& file) {
  char buffer[64];
  const platform::Result<std::size_t> count = file.readAt(0, buffer, sizeof buffer);
  return count ? std::string(buffer, *count) : "(failed)";
}

// The watcher lets go on its own thread; this waits for it, but not for ever.
bool letGoSoon(const std::weak_ptr<const platform::File>& kept) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!kept.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return kept.expired();
}

class KeptFilesTest : public testing::Test {
 protected:
  TemporaryFolder folder_;
};

TEST_F(KeptFilesTest, AnUnchangedFileIsHandedOutAgainWithItsStatusNow) {
  const std::string path = folder_.write("page.html", "first");
  const std::weak_ptr<const platform::File> kept = openAndKeep(path);
  ASSERT_FALSE(kept.expired()) << "kept open once the caller lets go";

  std::optional<platform::KeptFile> again = platform::reuseKeptFile(path, platform::unknownReceive);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->file, kept.lock());
  EXPECT_EQ(again->info.size, 5);
  EXPECT_FALSE(again->info.isDirectory);
  EXPECT_FALSE(
      platform::reuseKeptFile(folder_.path("other.html"), platform::unknownReceive).has_value());
}

// A look at the path serves every request that came before it: the status it read stands for
// them, and only a request that came after it has the path looked at again.
TEST_F(KeptFilesTest, OneLookServesTheRequestsThatCameBeforeIt) {
  const std::string path = folder_.write("page.html", "first");
  openAndKeep(path);
  const std::uint64_t before = platform::countReceive();
  ASSERT_EQ(platform::reuseKeptFile(path, before)->info.size, 5);
  folder_.write("page.html", "the second text");
  std::optional<platform::KeptFile> served = platform::reuseKeptFile(path, before);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->info.size, 5) << "the look made since the request came stands for it";
  std::optional<platform::KeptFile> after = platform::reuseKeptFile(path, platform::countReceive());
  EXPECT_TRUE(!after || after->info.size == 15) << "a request from after the change sees it";
}

// Whether a file rewritten in place is handed out again depends on the clock's resolution; either
// way it reads as it is now.
TEST_F(KeptFilesTest, AFileRewrittenInPlaceReadsAsItIsNow) {
  const std::string path = folder_.write("page.html", "first");
  openAndKeep(path);
  folder_.write("page.html", "the second text");
  std::optional<platform::KeptFile> again = platform::reuseKeptFile(path, platform::unknownReceive);
  if (!again) return;
  EXPECT_EQ(again->info.size, 15);
  EXPECT_EQ(contentOf(*again->file), "the second text");
}

TEST_F(KeptFilesTest, AFileThePathNoLongerNamesAsItWasIsLetGo) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& path);
  };
  const Case cases[] = {
      {"replaced",
       [](const fs::path& path) {
         std::ofstream(path.string() + ".new") << "other";
         fs::rename(path.string() + ".new", path);
       }},
      {"removed", [](const fs::path& path) { fs::remove(path); }},
      {"mode changed", [](const fs::path& path) { fs::permissions(path, fs::perms::owner_read); }},
      {"a folder now",
       [](const fs::path& path) {
         fs::remove(path);
         fs::create_directory(path);
       }},
  };
  for (const Case& c : cases) {
    const std::string path = folder_.write(std::string(c.name) + ".txt", "kept");
    const std::weak_ptr<const platform::File> kept = openAndKeep(path);
    c.change(testsupport::fromUtf8(path));
    EXPECT_FALSE(platform::reuseKeptFile(path, platform::unknownReceive).has_value()) << c.name;
    // The watcher may have taken the file just before the request did, and closes it a moment
    // later.
    EXPECT_TRUE(letGoSoon(kept)) << c.name << ": still open";
  }
}

// Without a request to its path, a removed or replaced file would keep its disk space for as long
// as the thread kept it.
TEST_F(KeptFilesTest, ARemovedOrReplacedFileIsLetGoWithoutARequestForIt) {
  const std::string removed = folder_.write("removed.txt", "kept");
  const std::string replaced = folder_.write("replaced.txt", "kept");
  const std::string renamed = folder_.write("renamed.txt", "kept");
  const std::string unchanged = folder_.write("unchanged.txt", "kept");
  const std::weak_ptr<const platform::File> removedFile = openAndKeep(removed);
  const std::weak_ptr<const platform::File> replacedFile = openAndKeep(replaced);
  const std::weak_ptr<const platform::File> renamedFile = openAndKeep(renamed);
  const std::weak_ptr<const platform::File> unchangedFile = openAndKeep(unchanged);
  fs::remove(testsupport::fromUtf8(removed));
  std::ofstream(testsupport::fromUtf8(replaced + ".new")) << "other";
  fs::rename(testsupport::fromUtf8(replaced + ".new"), testsupport::fromUtf8(replaced));
  fs::rename(testsupport::fromUtf8(renamed), testsupport::fromUtf8(renamed + ".old"));

  EXPECT_TRUE(letGoSoon(removedFile)) << "removed: still open";
  EXPECT_TRUE(letGoSoon(replacedFile)) << "replaced: still open";
  EXPECT_TRUE(letGoSoon(renamedFile)) << "renamed: still open";
  EXPECT_FALSE(unchangedFile.expired());
  EXPECT_TRUE(platform::reuseKeptFile(unchanged, platform::unknownReceive).has_value());
  EXPECT_FALSE(platform::reuseKeptFile(replaced, platform::unknownReceive).has_value());
}

TEST_F(KeptFilesTest, DirectoriesAreNotKept) {
  const std::string path = folder_.path("folder");
  fs::create_directory(testsupport::fromUtf8(path));
  const std::weak_ptr<const platform::File> kept = openAndKeep(path);
  EXPECT_TRUE(kept.expired());
  EXPECT_FALSE(platform::reuseKeptFile(path, platform::unknownReceive).has_value());
}

TEST_F(KeptFilesTest, EachThreadKeepsAFewAndLetsGoOfTheLeastRecentlyUsed) {
  std::vector<std::string> paths;
  std::vector<std::weak_ptr<const platform::File>> kept;
  for (std::size_t i = 0; i < platform::keptFilesPerThread; ++i) {
    paths.push_back(folder_.write(std::to_string(i) + ".txt", "x"));
    kept.push_back(openAndKeep(paths.back()));
  }
  // Using the oldest makes the second the least recently used.
  ASSERT_TRUE(platform::reuseKeptFile(paths[0], platform::unknownReceive).has_value());
  const std::weak_ptr<const platform::File> extra = openAndKeep(folder_.write("extra", "x"));
  EXPECT_TRUE(kept[1].expired());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].expired(), i == 1) << i;
  }
  EXPECT_FALSE(extra.expired());

  bool seenElsewhere = true;
  std::thread([&] {
    seenElsewhere = platform::reuseKeptFile(paths[0], platform::unknownReceive).has_value();
  }).join();
  EXPECT_FALSE(seenElsewhere) << "another thread's kept files are its own";
}

}  // namespace
