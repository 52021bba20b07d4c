#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "server/ranges.h"
#include "unit/body_text.h"
#include "unit/platform_test_support.h"

namespace {

using testsupport::bodyLayout;

bool isLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A file answer as the static handler has it when ranges are decided.
class ApplyRanges : public testing::Test {
 protected:
  void SetUp() override {
    answer_ = http::Answer{};
    auto opened = platform::File::open(folder_.write("ranges.txt", "0123456789"));
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    file_ = std::make_shared<platform::File>(std::move(*opened));
    answer_.fields.set("Cache-Control", "no-store");
    answer_.fields.set("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
    answer_.fields.set("Content-Type", "text/css; charset=utf-8");
  }

  std::string field(std::string_view name) const {
    const std::optional<std::string_view> value = answer_.fields.find(name);
    return std::string(value.value_or("(absent)"));
  }

  void apply(std::string_view header, std::string_view boundary = "BB") {
    server::applyRanges(answer_, server::parseRanges(header, 10), 10, file_, boundary);
  }

  void expectKeptCallerFields() const {
    EXPECT_EQ(field("Cache-Control"), "no-store");
    EXPECT_EQ(field("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
  }

  testsupport::TemporaryFolder folder_;
  std::shared_ptr<platform::File> file_;
  http::Answer answer_;
};

struct ApplyCase {
  const char* header;
  int status;
  const char* contentType;
  const char* contentRange;
  const char* body;  // as sent
};

TEST_F(ApplyRanges, AnswersFromTheFile) {
  const ApplyCase cases[] = {
      {"bytes=0-9,0-9", 200, "text/css; charset=utf-8", "(absent)", "0123456789"},
      {"bytes=-3", 206, "text/css; charset=utf-8", "bytes 7-9/10", "789"},
      {"bytes=0-1,4-5", 206, "multipart/byteranges; boundary=BB", "(absent)",
       "--BB\r\nContent-Range: bytes 0-1/10\r\nContent-Type: text/css; charset=utf-8\r\n\r\n01"
       "\r\n--BB\r\nContent-Range: bytes 4-5/10\r\nContent-Type: text/css; charset=utf-8\r\n\r\n45"
       "\r\n--BB--\r\n"},
  };
  for (const ApplyCase& c : cases) {
    SetUp();
    apply(c.header);
    SCOPED_TRACE(c.header);
    EXPECT_EQ(answer_.status, c.status);
    EXPECT_EQ(field("Accept-Ranges"), "bytes");
    EXPECT_EQ(field("Content-Type"), c.contentType);
    EXPECT_EQ(field("Content-Range"), c.contentRange);
    EXPECT_EQ(testsupport::bodyText(answer_.body), c.body);
    EXPECT_EQ(field("Content-Length"), std::to_string(std::string_view(c.body).size()));
    for (const http::BodySegment& segment : answer_.body.segments()) {
      if (const auto* region = std::get_if<http::FileRegion>(&segment)) {
        EXPECT_EQ(region->file, file_);
      }
    }
    expectKeptCallerFields();
  }
}

TEST_F(ApplyRanges, DrawsABoundaryForSeveralRanges) {
  ASSERT_TRUE(server::applyRanges(answer_, server::parseRanges("bytes=0-1,4-5", 10), 10, file_));
  const std::string type = field("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(type.substr(0, prefix.size()), prefix);
  const std::string boundary = type.substr(prefix.size());
  EXPECT_EQ(boundary.size(), 60u);
  EXPECT_TRUE(isLowerHex(boundary));
  ASSERT_FALSE(answer_.body.empty());
  EXPECT_EQ(bodyLayout(answer_.body).substr(0, 2 + boundary.size() + 2), "--" + boundary + "\r\n");
}

struct RefusalCase {
  const char* header;
  const char* body;
  const char* contentRange;
};

TEST_F(ApplyRanges, RefusalsAreErrorAnswers) {
  const RefusalCase cases[] = {
      {"bytes=3-1", "invalid range\n", "(absent)"},
      {"Bytes=0-1", "invalid range\n", "(absent)"},
      {"bytes=10-", "invalid range: failed to overlap\n", "bytes */10"},
  };
  for (const RefusalCase& c : cases) {
    SetUp();
    apply(c.header);
    SCOPED_TRACE(c.header);
    EXPECT_EQ(answer_.status, 416);
    EXPECT_EQ(bodyLayout(answer_.body), c.body);
    EXPECT_EQ(field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(field("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(field("Content-Range"), c.contentRange);
    EXPECT_EQ(field("Accept-Ranges"), "(absent)");
    EXPECT_EQ(field("Content-Length"), "(absent)");
    expectKeptCallerFields();
  }
}
}  // namespace
