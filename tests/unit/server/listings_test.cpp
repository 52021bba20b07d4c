#include "server/listings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "unit/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::TemporaryFolder;

struct OpenFolder {
  std::string path;
  platform::File file;
  platform::FileVersion version;
};

OpenFolder openFolder(const std::string& path) {
  platform::Result<platform::File> file = platform::File::open(path);
  if (!file) throw std::runtime_error(file.error().text);
  const platform::FileVersion version = *file->version();
  return {path, std::move(*file), version};
}

std::shared_ptr<const server::Listing> make(server::Listings& listings, const OpenFolder& folder,
                                            Clock::time_point asked = Clock::now()) {
  platform::Result<std::shared_ptr<const server::Listing>> listing =
      listings.make(folder.path, folder.file, asked);
  if (!listing) throw std::runtime_error(listing.error().text);
  return *listing;
}

TEST(Listings, AFolderJustChangedIsReadForEachRequestAndEqualPagesAreShared) {
  TemporaryFolder folder;
  folder.write("a.txt", "a");
  server::Listings listings;
  const OpenFolder open = openFolder(folder.path());
  const Clock::time_point asked = Clock::now();
  const auto first = make(listings, open, asked);
  EXPECT_EQ(*first->page, "<pre>\n<a href=\"a.txt\">a.txt</a>\n</pre>\n");
  EXPECT_FALSE(first->settled);
  EXPECT_EQ(listings.current(open.path, open.version), nullptr) << "changed too recently";

  EXPECT_EQ(make(listings, open, asked), first) << "read after that request was read";
  const auto again = make(listings, open);
  EXPECT_NE(again, first) << "read before this request";
  EXPECT_EQ(again->page, first->page) << "the same page is held once";

  folder.write("b.txt", "b");
  EXPECT_NE(*make(listings, openFolder(folder.path()))->page, *first->page);
}

// A folder left alone for longer than the settle time keeps its listing while its version stays;
// one whose entries' kinds come through links never does.
TEST(Listings, ASettledFolderIsListedOnceForAsLongAsItsVersionStays) {
  TemporaryFolder folder;
  folder.write("plain/a.txt", "a");
  folder.write("linked/target/b.txt", "b");
  std::error_code error;
  fs::create_directory_symlink(testsupport::fromUtf8(folder.path("linked/target")),
                               testsupport::fromUtf8(folder.path("linked/link")), error);
  std::this_thread::sleep_for(server::Listings::settleTime + std::chrono::milliseconds(100));

  server::Listings listings;
  const OpenFolder plain = openFolder(folder.path("plain"));
  const auto listing = make(listings, plain);
  EXPECT_TRUE(listing->settled);
  EXPECT_EQ(listings.current(plain.path, plain.version), listing);
  for (auto changed : {&platform::FileVersion::modifiedNs, &platform::FileVersion::changedNs}) {
    platform::FileVersion other = plain.version;
    other.*changed += 1;
    EXPECT_EQ(listings.current(plain.path, other), nullptr);
  }
  platform::FileVersion otherFile = plain.version;
  otherFile.index += 1;
  EXPECT_EQ(listings.current(plain.path, otherFile), nullptr);
  EXPECT_EQ(listings.current(folder.path("elsewhere"), plain.version), nullptr);

  // Windows lists a link as what it is itself, whatever its target.
  if (error || platform::nativePathStyle == platform::PathStyle::windows) return;
  const OpenFolder linked = openFolder(folder.path("linked"));
  EXPECT_FALSE(make(listings, linked)->settled);
  EXPECT_EQ(listings.current(linked.path, linked.version), nullptr);
}

}  // namespace
