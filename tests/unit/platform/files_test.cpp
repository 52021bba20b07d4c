#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/system_error.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::TemporaryFolder;

bool symlinksTestable() { return platform::nativePathStyle == platform::PathStyle::posix; }

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    page_ = folder_.write("webapp/gmc.html", "<!doctype html>\n<title>counter</title>\n");
    folder_.makeDirectory("webapp/img");
    folder_.makeDirectory("decoy/gmc.html");
  }

  std::string at(const std::string& relative) const { return folder_.path(relative); }

  TemporaryFolder folder_;
  std::string page_;
};

TEST_F(FilesTest, FileExistsOnlyForEntriesThatAreNotDirectories) {
  struct Case {
    const char* path;
    bool exists;
  };
  const Case cases[] = {
      {"webapp/gmc.html", true},    {"webapp", false},         {"webapp/img", false},
      {"decoy/gmc.html", false},    {"webapp/missing", false}, {"missing/gmc.html", false},
      {"webapp/gmc.html/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::fileExists(at(c.path)), c.exists) << c.path;
  // Cut at the zero, the name would reach the page itself.
  EXPECT_FALSE(platform::fileExists(page_ + std::string("\0.bak", 5)));
}

TEST_F(FilesTest, SameFileComparesWhatThePathsLeadTo) {
  folder_.write("webapp/other.html", "<!doctype html>\n<title>counter</title>\n");
  EXPECT_TRUE(platform::sameFile(page_, at("webapp/img/../gmc.html")));
  EXPECT_FALSE(platform::sameFile(page_, at("webapp/other.html")));
  EXPECT_FALSE(platform::sameFile(page_, at("webapp/gone.html")));
  EXPECT_FALSE(platform::sameFile(at("webapp/gone.html"), at("webapp/gone.html")));
  if (!symlinksTestable()) return;
  std::filesystem::create_symlink(testsupport::fromUtf8(page_),
                                  testsupport::fromUtf8(at("linked.html")));
  EXPECT_TRUE(platform::sameFile(at("linked.html"), page_));
}

TEST_F(FilesTest, LinksAreFollowed) {
  if (!symlinksTestable()) GTEST_SKIP() << "symbolic links need privileges on Windows";
  std::filesystem::create_symlink(testsupport::fromUtf8(page_),
                                  testsupport::fromUtf8(at("linked.html")));
  std::filesystem::create_symlink(testsupport::fromUtf8(at("gone.html")),
                                  testsupport::fromUtf8(at("broken.html")));
  std::filesystem::create_directory_symlink(testsupport::fromUtf8(at("webapp/img")),
                                            testsupport::fromUtf8(at("webapp/pictures")));
  EXPECT_TRUE(platform::fileExists(at("linked.html")));
  EXPECT_FALSE(platform::fileExists(at("broken.html")));
  EXPECT_FALSE(platform::fileExists(at("webapp/pictures")));

  const platform::Result<platform::FileInfo> info = platform::pathInfo(at("linked.html"));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->size, static_cast<std::int64_t>(std::filesystem::file_size(page_)));

  platform::Result<platform::File> webapp = platform::File::open(at("webapp"));
  ASSERT_TRUE(webapp.ok());
  platform::Result<std::vector<platform::DirectoryEntry>> entries = webapp->readDirectory();
  ASSERT_TRUE(entries.ok());
  const auto pictures = std::find_if(entries->begin(), entries->end(),
                                     [](const auto& entry) { return entry.name == "pictures"; });
  ASSERT_NE(pictures, entries->end());
  EXPECT_TRUE(pictures->isDirectory);
}

TEST_F(FilesTest, InfoReportsSizeKindAndModificationTime) {
  using namespace std::chrono;
  // The Windows C runtime sets file times to whole seconds only.
  const milliseconds fraction{platform::nativePathStyle == platform::PathStyle::posix ? 123 : 0};
  const sys_time<nanoseconds> stamp = sys_days{year{2021} / 3 / 4} + hours{5} + fraction;
  std::filesystem::last_write_time(testsupport::fromUtf8(page_),
                                   std::filesystem::file_time_type::clock::from_sys(stamp));

  platform::Result<platform::File> file = platform::File::open(page_);
  ASSERT_TRUE(file.ok()) << file.error().text;
  const platform::Result<platform::FileInfo> opened = file->info();
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(opened->isDirectory);
  EXPECT_EQ(opened->size, 39);
  EXPECT_EQ(opened->modifiedNs, stamp.time_since_epoch().count());

  const platform::Result<platform::FileInfo> byPath = platform::pathInfo(page_);
  ASSERT_TRUE(byPath.ok());
  EXPECT_EQ(byPath->modifiedNs, opened->modifiedNs);

  platform::Result<platform::File> directory = platform::File::open(at("webapp"));
  ASSERT_TRUE(directory.ok()) << directory.error().text;
  const platform::Result<platform::FileInfo> directoryInfo = directory->info();
  ASSERT_TRUE(directoryInfo.ok());
  EXPECT_TRUE(directoryInfo->isDirectory);
}

TEST_F(FilesTest, FailuresCarryTheirKindAndName) {
  for (const char* missing : {"webapp/missing.html", "missing/gmc.html"}) {
    const platform::Result<platform::File> opened = platform::File::open(at(missing));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, platform::ErrorKind::notFound) << opened.error().text;
    EXPECT_EQ(opened.error().text.rfind("open " + at(missing) + ": ", 0), 0u)
        << opened.error().text;

    const platform::Result<platform::FileInfo> info = platform::pathInfo(at(missing));
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error().kind, platform::ErrorKind::notFound);
  }
}

TEST_F(FilesTest, ReadDirectoryListsEntriesWithTheirKindEveryTime) {
  folder_.write("webapp/B.txt", "b");
  platform::Result<platform::File> directory = platform::File::open(at("webapp"));
  ASSERT_TRUE(directory.ok());
  for (int round = 0; round < 2; ++round) {
    platform::Result<std::vector<platform::DirectoryEntry>> entries = directory->readDirectory();
    ASSERT_TRUE(entries.ok()) << entries.error().text;
    std::sort(entries->begin(), entries->end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "B.txt");
    EXPECT_FALSE((*entries)[0].isDirectory);
    EXPECT_EQ((*entries)[1].name, "gmc.html");
    EXPECT_FALSE((*entries)[1].isDirectory);
    EXPECT_EQ((*entries)[2].name, "img");
    EXPECT_TRUE((*entries)[2].isDirectory);
  }
}

TEST_F(FilesTest, ReadAtReadsFromTheOffsetAndEndsAtTheEnd) {
  platform::Result<platform::File> file =
      platform::File::open(folder_.write("digits", "0123456789abcdef"));
  ASSERT_TRUE(file.ok());
  char buffer[5];
  struct Case {
    std::int64_t offset;
    const char* expected;
  };
  for (const Case& c : {Case{0, "01234"}, Case{10, "abcde"}, Case{13, "def"}, Case{16, ""}}) {
    const platform::Result<std::size_t> count = file->readAt(c.offset, buffer, sizeof buffer);
    ASSERT_TRUE(count.ok()) << c.offset;
    EXPECT_EQ(std::string(buffer, *count), c.expected) << c.offset;
  }
  const platform::Result<std::size_t> beyond = file->readAt(100, buffer, sizeof buffer);
  ASSERT_TRUE(beyond.ok());
  EXPECT_EQ(*beyond, 0u);
  EXPECT_FALSE(file->readAt(-1, buffer, sizeof buffer).ok());
}

TEST_F(FilesTest, ReadAtServesSeveralThreadsAtOnce) {
  std::string content(1 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  platform::Result<platform::File> file = platform::File::open(folder_.write("big.bin", content));
  ASSERT_TRUE(file.ok());
  const platform::File& shared = *file;

  constexpr int threads = 8;
  constexpr std::size_t chunk = 4099;
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&, t] {
      std::string buffer(chunk, '\0');
      for (std::size_t offset = t * 131; offset < content.size(); offset += chunk * threads) {
        const platform::Result<std::size_t> count =
            shared.readAt(static_cast<std::int64_t>(offset), buffer.data(), buffer.size());
        const std::size_t expected = std::min(chunk, content.size() - offset);
        if (!count.ok() || *count != expected ||
            buffer.compare(0, expected, content, offset, expected) != 0) {
          ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
