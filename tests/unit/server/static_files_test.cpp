#include "server/static_files.h"

#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/paths.h"
#include "unit/body_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const char* pageText = "<!DOCTYPE html>\n<title>GMC</title>\n";
constexpr const char* htmlType = "text/html; charset=utf-8";
constexpr const char* plainType = "text/plain; charset=utf-8";
// 784111777 seconds after the epoch.
constexpr const char* fixedDate = "Sun, 06 Nov 1994 08:49:37 GMT";

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void setModified(const fs::path& path, std::int64_t unixSeconds) {
  const std::chrono::sys_seconds time{std::chrono::seconds(unixSeconds)};
  fs::last_write_time(path, std::chrono::file_clock::from_sys(time));
}

// A web folder inside a private temporary folder, so that a file beside it lies outside the root.
class WebFolder {
 public:
  WebFolder() {
    std::random_device random;
    base_ = fs::temp_directory_path() / ("static-files-" + std::to_string(random()));
    root_ = base_ / "web";
    writeFile(base_ / "secret.txt", "outside\n");
    writeFile(root_ / "gmc.html", pageText);
    writeFile(root_ / "docs" / "index.html", "<p>docs</p>\n");
    writeFile(root_ / "img" / "logo.png", "\x89PNG\r\n\x1A\n"s);
    writeFile(root_ / "sub" / "B.txt", "b");
    writeFile(root_ / "sub" / "a b#c.txt", "a");
    writeFile(root_ / "sub" / "x&y.txt", "x");
    fs::create_directories(root_ / "sub" / "inner");
    writeFile(root_ / "names" / u8"\u00FC %&#.txt", "u");
    fs::create_directories(root_ / "names" / "50% off");
    fs::create_directories(root_ / "names" / "c#d");
    writeFile(root_ / "page", "  <html><body>no extension</body></html>");
    writeFile(root_ / "notes.zzq", "plain words\n");
    writeFile(root_ / "blob.zzq", "\x01\x02\x03\x00"s);
    writeFile(root_ / "empty.zzq", "");
    writeFile(root_ / "UPPER.HTML", "upper");
    writeFile(root_ / "ten.bin", "0123456789");
    writeFile(root_ / "epoch.txt", "old");
    for (const char* name : {"gmc.html", "ten.bin", "docs/index.html"}) {
      setModified(root_ / name, 784111777);
    }
    setModified(root_ / "epoch.txt", 0);
  }
  ~WebFolder() {
    std::error_code ignored;
    fs::permissions(root_ / "locked.txt", fs::perms::owner_all, ignored);
    fs::remove_all(base_, ignored);
  }

  const fs::path& root() const { return root_; }

 private:
  fs::path base_;
  fs::path root_;
};

struct Call {
  std::string path;
  std::string method = "GET";
  std::string query{};
  std::vector<http::Field> headers{};
};

// A request, and the texts of its own that it views, which stay where they are.
struct Asked {
  std::vector<http::Field> headers;
  std::string target;
  http::Request request;
};

std::unique_ptr<Asked> requestFor(const Call& call) {
  auto owned = std::make_unique<Asked>();
  Asked& asked = *owned;
  asked.headers = call.headers;
  asked.headers.push_back({"Host", "127.0.0.1:8012"});
  http::Request& request = asked.request;
  request.method = call.method;
  request.path = call.path;
  request.rawPath = call.path;
  request.rawQuery = call.query;
  asked.target = call.query.empty() ? call.path : call.path + "?" + call.query;
  request.target = asked.target;
  request.headers = asked.headers;
  return owned;
}

std::string fieldOf(const http::Answer& answer, std::string_view name) {
  const std::optional<std::string_view> value = answer.fields.find(name);
  return std::string(value.value_or("(none)"));
}

std::string bodyOf(const http::Answer& answer) { return testsupport::bodyText(answer.body); }

class StaticFilesTest : public testing::Test {
 protected:
  // Serves one request on an answer that already carries the caller's two fields, and checks that
  // they survive whatever the answer is.
  http::Answer serve(const Call& call, std::optional<std::string> presetType = std::nullopt) {
    http::Answer answer;
    answer.fields.set("Permissions-Policy", "serial=(self), usb=(self), fullscreen=(self)");
    answer.fields.set("Cache-Control", "no-store");
    if (presetType) answer.fields.set("Content-Type", *presetType);
    files_.serve(answer, requestFor(call)->request);
    // As the connection does, on a worker thread.
    if (answer.makeElsewhere) std::exchange(answer.makeElsewhere, nullptr)(answer);
    EXPECT_EQ(fieldOf(answer, "Permissions-Policy"), "serial=(self), usb=(self), fullscreen=(self)")
        << call.path;
    EXPECT_EQ(fieldOf(answer, "Cache-Control"), "no-store") << call.path;
    return answer;
  }

  void expectError(const http::Answer& answer, int status, const std::string& message,
                   const std::string& path) {
    EXPECT_EQ(answer.status, status) << path;
    EXPECT_EQ(fieldOf(answer, "Content-Type"), plainType) << path;
    EXPECT_EQ(fieldOf(answer, "X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(bodyOf(answer), message + "\n") << path;
  }

  WebFolder folder_;
  server::StaticFiles files_{folder_.root().string()};
};

TEST_F(StaticFilesTest, ServesAFileWithItsFields) {
  const http::Answer answer = serve({"/gmc.html"});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(fieldOf(answer, "Content-Type"), htmlType);
  EXPECT_EQ(fieldOf(answer, "Last-Modified"), fixedDate);
  EXPECT_EQ(fieldOf(answer, "Accept-Ranges"), "bytes");
  EXPECT_EQ(fieldOf(answer, "Content-Length"), std::to_string(std::string(pageText).size()));
  EXPECT_EQ(bodyOf(answer), pageText);
  ASSERT_EQ(answer.body.segments().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<http::FileRegion>(answer.body.segments().front()))
      << "file bodies are streamed, not held in memory";
}

TEST_F(StaticFilesTest, EveryMethodGetsTheSameAnswer) {
  const http::Answer get = serve({"/ten.bin"});
  for (const char* method : {"HEAD", "POST", "DELETE"}) {
    const http::Answer other = serve({"/ten.bin", method});
    EXPECT_EQ(other.status, get.status) << method;
    EXPECT_EQ(other.fields.size(), get.fields.size()) << method;
    for (const http::Field field : get.fields) {
      EXPECT_EQ(fieldOf(other, field.name), field.value) << method << " " << field.name;
    }
  }
  const http::Answer rangedHead = serve({"/ten.bin", "HEAD", "", {{"Range", "bytes=2-4"}}});
  EXPECT_EQ(rangedHead.status, 206);
  EXPECT_EQ(fieldOf(rangedHead, "Content-Length"), "3");
}

struct RedirectCase {
  Call call;
  std::string location;
};

class Redirects : public StaticFilesTest, public testing::WithParamInterface<RedirectCase> {};

TEST_P(Redirects, RelativeTargetWithTheQuery) {
  const http::Answer answer = serve(GetParam().call);
  EXPECT_EQ(answer.status, 301);
  EXPECT_EQ(fieldOf(answer, "Location"), GetParam().location);
  EXPECT_EQ(bodyOf(answer), "");
  // Nothing but the caller's two fields and the target.
  EXPECT_EQ(answer.fields.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Redirects,
    testing::Values(RedirectCase{{"/img"}, "img/"},
                    RedirectCase{{"/img", "GET", "v=2"}, "img/?v=2"},
                    RedirectCase{{"/docs", "HEAD"}, "docs/"},
                    RedirectCase{{"/gmc.html/"}, "../gmc.html"},
                    RedirectCase{{"/gmc.html//", "POST", "a=1&b"}, "../gmc.html?a=1&b"},
                    RedirectCase{{"/docs/index.html"}, "./"},
                    RedirectCase{{"/nowhere/index.html", "GET", "x=1"}, "./?x=1"},
                    RedirectCase{{"/sub/inner/x/../index.html"}, "./"},
                    // Names are written as the listing writes its links.
                    RedirectCase{{"/names/50% off"}, "50%25%20off/"},
                    RedirectCase{{"/names/c#d", "GET", "v=%23"}, "c%23d/?v=%23"},
                    RedirectCase{{"/names/\xC3\xBC %&#.txt/"}, "../%C3%BC%20%25&%23.txt"},
                    // A path from the handler's caller without its leading slash.
                    RedirectCase{{"img"}, "img/"}));

TEST_F(StaticFilesTest, DirectoryServesItsIndexPageOrItsListing) {
  const http::Answer index = serve({"/docs/"});
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(bodyOf(index), "<p>docs</p>\n");
  EXPECT_EQ(fieldOf(index, "Content-Type"), htmlType);
  EXPECT_EQ(fieldOf(index, "Last-Modified"), fixedDate);
  EXPECT_EQ(fieldOf(index, "Accept-Ranges"), "bytes");

  const http::Answer listing = serve({"/sub/"});
  EXPECT_EQ(listing.status, 200);
  EXPECT_EQ(fieldOf(listing, "Content-Type"), htmlType);
  EXPECT_TRUE(fieldOf(listing, "Last-Modified").ends_with(" GMT"));
  EXPECT_EQ(fieldOf(listing, "Content-Length"), "(none)");
  EXPECT_EQ(fieldOf(listing, "Accept-Ranges"), "(none)");
  EXPECT_EQ(bodyOf(listing),
            "<pre>\n<a href=\"B.txt\">B.txt</a>\n<a href=\"a%20b%23c.txt\">a b#c.txt</a>\n"
            "<a href=\"inner/\">inner/</a>\n<a href=\"x&y.txt\">x&amp;y.txt</a>\n</pre>\n");

  expectError(serve({"/missing/"}), 404, "404 page not found", "/missing/");
}

const std::string* sharedPage(const http::Answer& answer) {
  if (answer.body.segments().size() != 1) return nullptr;
  const auto* shared = std::get_if<http::SharedBytes>(&answer.body.segments().front());
  return shared ? shared->bytes.get() : nullptr;
}

// The folder is read by the worker, as it is then, and never on the serving loop; answers of one
// unchanged folder share one page.
TEST_F(StaticFilesTest, AListingIsReadElsewhereAndShared) {
  http::Answer first;
  files_.serve(first, requestFor({"/sub/"})->request);
  ASSERT_TRUE(first.makeElsewhere) << "read on the serving loop";
  EXPECT_TRUE(first.body.empty());
  writeFile(folder_.root() / "sub" / "late.txt", "l");
  std::exchange(first.makeElsewhere, nullptr)(first);
  EXPECT_NE(bodyOf(first).find("late.txt"), std::string::npos);

  const http::Answer second = serve({"/sub/"});
  ASSERT_NE(sharedPage(first), nullptr);
  EXPECT_EQ(sharedPage(second), sharedPage(first)) << "an equal page made again";
  EXPECT_EQ(bodyOf(second), bodyOf(first));
}

// Changes made right before a request, within the same tick of the clock and with the folder's
// time set back where it can be, are seen: no listing made before them is reused.
TEST_F(StaticFilesTest, EachListingSeesTheFolderAsItIsNow) {
  const fs::path sub = folder_.root() / "sub";
  const std::string before = bodyOf(serve({"/sub/"}));
  const auto modified = fs::last_write_time(sub);
  struct Change {
    const char* name;
    void (*change)(const fs::path& folder);
    const char* seen;
  };
  const Change changes[] = {
      {"added", [](const fs::path& folder) { writeFile(folder / "new.txt", "n"); }, "new.txt"},
      {"renamed",
       [](const fs::path& folder) { fs::rename(folder / "new.txt", folder / "old.txt"); },
       "old.txt"},
      {"made a folder",
       [](const fs::path& folder) {
         fs::remove(folder / "old.txt");
         fs::create_directory(folder / "old.txt");
       },
       "old.txt/"},
      {"removed", [](const fs::path& folder) { fs::remove(folder / "old.txt"); }, nullptr},
  };
  for (const Change& c : changes) {
    c.change(sub);
    std::error_code notEverywhere;
    fs::last_write_time(sub, modified, notEverywhere);
    const std::string body = bodyOf(serve({"/sub/"}));
    if (c.seen) {
      EXPECT_NE(body.find(">"s + c.seen + "</a>"), std::string::npos) << c.name << "\n" << body;
    } else {
      EXPECT_EQ(body, before) << c.name;
    }
  }
}

TEST_F(StaticFilesTest, DirectoryWithAFolderNamedIndexHtmlIsListed) {
  fs::create_directories(folder_.root() / "odd" / "index.html");
  const http::Answer answer = serve({"/odd/"});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(bodyOf(answer), "<pre>\n<a href=\"index.html/\">index.html/</a>\n</pre>\n");
}

TEST_F(StaticFilesTest, ListingConsultsOnlyIfModifiedSince) {
  // Folder times cannot be set everywhere, so the folder's own time is taken from a first answer.
  const std::string modified = fieldOf(serve({"/sub/"}), "Last-Modified");
  const http::Answer notModified = serve({"/sub/", "GET", "", {{"If-Modified-Since", modified}}});
  EXPECT_EQ(notModified.status, 304);
  EXPECT_EQ(fieldOf(notModified, "Last-Modified"), "(none)");
  EXPECT_EQ(fieldOf(notModified, "Content-Type"), "(none)");
  EXPECT_EQ(bodyOf(notModified), "");

  const http::Answer ignored =
      serve({"/sub/",
             "GET",
             "",
             {{"If-None-Match", "*"}, {"If-Match", "\"x\""}, {"Range", "bytes=0-1"}}});
  EXPECT_EQ(ignored.status, 200);
  EXPECT_EQ(fieldOf(ignored, "Content-Range"), "(none)");
  // Not for other methods.
  EXPECT_EQ(serve({"/sub/", "POST", "", {{"If-Modified-Since", modified}}}).status, 200);
}

struct ErrorCase {
  std::string path;
  int status;
  std::string message;
};

class ErrorAnswers : public StaticFilesTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorAnswers, StatusAndPlainTextMessage) {
  expectError(serve({GetParam().path}), GetParam().status, GetParam().message, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    RefusedNames, ErrorAnswers,
    testing::Values(ErrorCase{"/CON", 500, "500 Internal Server Error"},
                    ErrorCase{"/docs/aux", 500, "500 Internal Server Error"},
                    ErrorCase{"/lpt\xC2\xB9", 500, "500 Internal Server Error"},
                    ErrorCase{"/CONOUT$", 500, "500 Internal Server Error"},
                    ErrorCase{"/a\\b", 500, "500 Internal Server Error"},
                    ErrorCase{"/C:/x", 500, "500 Internal Server Error"},
                    ErrorCase{"/x\0y"s, 500, "500 Internal Server Error"},
                    ErrorCase{"/\xFF", 500, "500 Internal Server Error"},
                    // Refused before anything is looked up, even below a missing folder.
                    ErrorCase{"/missing/prn", 500, "500 Internal Server Error"}));

INSTANTIATE_TEST_SUITE_P(
    Missing, ErrorAnswers,
    testing::Values(ErrorCase{"/missing.txt", 404, "404 page not found"},
                    ErrorCase{"/COM0", 404, "404 page not found"},
                    ErrorCase{"/gmc.html/x", 404, "404 page not found"},
                    ErrorCase{"/missing/x.txt", 404, "404 page not found"},
                    // Never above the root: this names web/secret.txt, which does not exist.
                    ErrorCase{"/../secret.txt", 404, "404 page not found"},
                    ErrorCase{"/a/../../secret.txt", 404, "404 page not found"}));

TEST_F(StaticFilesTest, DotSegmentsResolveInsideTheRoot) {
  const http::Answer answer = serve({"/a/../../gmc.html"});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(bodyOf(answer), pageText);
}

struct TypeCase {
  std::string path;
  std::string type;
};

class ContentTypes : public StaticFilesTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(ContentTypes, FromExtensionOrContent) {
  const http::Answer answer = serve({GetParam().path});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(fieldOf(answer, "Content-Type"), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Files, ContentTypes,
                         testing::Values(TypeCase{"/img/logo.png", "image/png"},
                                         TypeCase{"/UPPER.HTML", htmlType},
                                         TypeCase{"/page", htmlType},
                                         TypeCase{"/notes.zzq", plainType},
                                         TypeCase{"/empty.zzq", plainType},
                                         TypeCase{"/blob.zzq", "application/octet-stream"}));

TEST_F(StaticFilesTest, SniffedFileIsStreamedFromItsStart) {
  const http::Answer answer = serve({"/notes.zzq"});
  EXPECT_EQ(fieldOf(answer, "Content-Length"), "12");
  EXPECT_EQ(bodyOf(answer), "plain words\n");
  const http::Answer empty = serve({"/empty.zzq"});
  EXPECT_EQ(fieldOf(empty, "Content-Length"), "0");
  EXPECT_EQ(bodyOf(empty), "");
}

TEST_F(StaticFilesTest, ATypeAlreadyOnTheAnswerStays) {
  const http::Answer answer = serve({"/gmc.html"}, "application/x-preset");
  EXPECT_EQ(fieldOf(answer, "Content-Type"), "application/x-preset");
  EXPECT_EQ(bodyOf(answer), pageText);
  const http::Answer error = serve({"/missing.txt"}, "application/x-preset");
  EXPECT_EQ(fieldOf(error, "Content-Type"), plainType);
}

TEST_F(StaticFilesTest, ConditionsTurnAFileIntoNotModifiedOrFailed) {
  const http::Answer notModified =
      serve({"/gmc.html", "GET", "", {{"If-Modified-Since", fixedDate}}});
  EXPECT_EQ(notModified.status, 304);
  EXPECT_EQ(fieldOf(notModified, "Last-Modified"), fixedDate);
  for (const char* gone : {"Content-Type", "Content-Length", "Accept-Ranges"}) {
    EXPECT_EQ(fieldOf(notModified, gone), "(none)") << gone;
  }
  EXPECT_EQ(bodyOf(notModified), "");

  const http::Answer failed = serve({"/gmc.html", "POST", "", {{"If-None-Match", "*"}}});
  EXPECT_EQ(failed.status, 412);
  EXPECT_EQ(fieldOf(failed, "Last-Modified"), fixedDate);
  EXPECT_EQ(fieldOf(failed, "Content-Type"), "(none)");
  EXPECT_EQ(bodyOf(failed), "");

  EXPECT_EQ(
      serve({"/gmc.html", "GET", "", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:36 GMT"}}})
          .status,
      200);
}

TEST_F(StaticFilesTest, UnspecifiedTimeGivesNoLastModifiedAndNoDateConditions) {
  const http::Answer answer = serve({"/epoch.txt",
                                     "GET",
                                     "",
                                     {{"If-Modified-Since", fixedDate},
                                      {"If-Unmodified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(fieldOf(answer, "Last-Modified"), "(none)");
  EXPECT_EQ(bodyOf(answer), "old");
}

TEST_F(StaticFilesTest, RangesNarrowOrRefuseTheBody) {
  const http::Answer single = serve({"/ten.bin", "GET", "", {{"Range", "bytes=2-4"}}});
  EXPECT_EQ(single.status, 206);
  EXPECT_EQ(fieldOf(single, "Content-Range"), "bytes 2-4/10");
  EXPECT_EQ(fieldOf(single, "Content-Length"), "3");
  EXPECT_EQ(bodyOf(single), "234");

  const http::Answer multi = serve({"/ten.bin", "GET", "", {{"Range", "bytes=0-1,4-5"}}});
  EXPECT_EQ(multi.status, 206);
  const std::string type = fieldOf(multi, "Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  const std::string partType =
      "Content-Type: " + fieldOf(serve({"/ten.bin"}), "Content-Type") + "\r\n\r\n";
  EXPECT_EQ(bodyOf(multi), "--" + boundary + "\r\nContent-Range: bytes 0-1/10\r\n" + partType +
                               "01\r\n--" + boundary + "\r\nContent-Range: bytes 4-5/10\r\n" +
                               partType + "45\r\n--" + boundary + "--\r\n");
  EXPECT_EQ(fieldOf(multi, "Content-Length"), std::to_string(bodyOf(multi).size()));

  const http::Answer noOverlap = serve({"/ten.bin", "GET", "", {{"Range", "bytes=10-"}}});
  expectError(noOverlap, 416, "invalid range: failed to overlap", "bytes=10-");
  EXPECT_EQ(fieldOf(noOverlap, "Content-Range"), "bytes */10");
  EXPECT_EQ(fieldOf(noOverlap, "Last-Modified"), fixedDate);

  expectError(serve({"/ten.bin", "GET", "", {{"Range", "Bytes=0-1"}}}), 416, "invalid range",
              "Bytes=0-1");
}

TEST_F(StaticFilesTest, IfRangeDecidesWhetherTheRangeApplies) {
  const http::Answer matching =
      serve({"/ten.bin", "GET", "", {{"Range", "bytes=-3"}, {"If-Range", fixedDate}}});
  EXPECT_EQ(matching.status, 206);
  EXPECT_EQ(bodyOf(matching), "789");
  const http::Answer tagged =
      serve({"/ten.bin", "GET", "", {{"Range", "bytes=-3"}, {"If-Range", "\"tag\""}}});
  EXPECT_EQ(tagged.status, 200);
  EXPECT_EQ(bodyOf(tagged), "0123456789");
}

TEST_F(StaticFilesTest, UnreadableFileIsForbidden) {
  const fs::path locked = folder_.root() / "locked.txt";
  writeFile(locked, "secret");
  fs::permissions(locked, fs::perms::none);
  if (std::ifstream(locked).is_open()) {
    GTEST_SKIP() << "this user can read a file without read permission (root, or a system "
                    "without such permissions)";
  }
  expectError(serve({"/locked.txt"}), 403, "403 Forbidden", "/locked.txt");
}

// A file is read as it is at each request, however the answers before it found it. Each answer is
// let go before the file changes, as a finished answer is.
TEST_F(StaticFilesTest, EachRequestSeesTheFileAsItIsNow) {
  const fs::path page = folder_.root() / "ten.bin";
  EXPECT_EQ(bodyOf(serve({"/ten.bin"})), "0123456789");

  writeFile(page, "rewritten in place");
  {
    const http::Answer answer = serve({"/ten.bin"});
    EXPECT_EQ(fieldOf(answer, "Content-Length"), "18");
    EXPECT_EQ(bodyOf(answer), "rewritten in place");
  }

  writeFile(folder_.root() / "next.bin", "abc");
  setModified(folder_.root() / "next.bin", 784111777 + 60);
  fs::rename(folder_.root() / "next.bin", page);
  {
    const http::Answer answer = serve({"/ten.bin"});
    EXPECT_EQ(bodyOf(answer), "abc");
    EXPECT_EQ(fieldOf(answer, "Last-Modified"), "Sun, 06 Nov 1994 08:50:37 GMT");
  }

  fs::permissions(page, fs::perms::none);
  if (!std::ifstream(page).is_open()) {
    expectError(serve({"/ten.bin"}), 403, "403 Forbidden", "unreadable now");
  }
  fs::permissions(page, fs::perms::owner_all);

  fs::remove(page);
  expectError(serve({"/ten.bin"}), 404, "404 page not found", "removed");

  fs::create_directory(page);
  const http::Answer answer = serve({"/ten.bin"});
  EXPECT_EQ(answer.status, 301);
  EXPECT_EQ(fieldOf(answer, "Location"), "ten.bin/");
}

TEST_F(StaticFilesTest, RejectedNameWalksThePath) {
  // A name the system rejects outright is neither "not found" nor "access denied", and the walk
  // then fails on it: on Windows a wildcard character, elsewhere a name longer than a folder entry
  // can be.
  const bool windows = platform::nativePathStyle == platform::PathStyle::windows;
  const std::string rejected = windows ? "/wild*card.txt" : "/" + std::string(300, 'n') + ".txt";
  expectError(serve({rejected}), 500, "500 Internal Server Error", rejected);
}

TEST_F(StaticFilesTest, LinkLoopWalksThePath) {
  std::error_code error;
  fs::create_symlink("loop", folder_.root() / "loop", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  expectError(serve({"/loop"}), 500, "500 Internal Server Error", "/loop");
}

}  // namespace
