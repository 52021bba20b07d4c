#include "server/ranges.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "unit/body_text.h"

namespace {

using server::ByteRange;
using Kind = server::RangeDecision::Kind;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct RangeCase {
  std::string header;
  std::int64_t size;
  Kind kind;
  std::vector<ByteRange> ranges = {};
};

std::ostream& operator<<(std::ostream& out, const RangeCase& c) {
  return out << '"' << c.header << "\" size " << c.size;
}

std::string describe(const std::vector<ByteRange>& ranges) {
  std::string text;
  for (const ByteRange& r : ranges) {
    text.append("{").append(std::to_string(r.first)).append(",");
    text.append(std::to_string(r.length)).append("}");
  }
  return text;
}

// A body as text, each file region written as {offset,length}.
std::string layout(const http::Body& body) {
  std::string text;
  for (const http::BodySegment& segment : body.segments()) {
    if (const auto* bytes = std::get_if<std::string>(&segment)) {
      text += *bytes;
    } else {
      const auto& region = std::get<http::FileRegion>(segment);
      text.append("{").append(std::to_string(region.offset)).append(",");
      text.append(std::to_string(region.length)).append("}");
    }
  }
  return text;
}

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.append(piece);
  return text;
}

const RangeCase kRangeCases[] = {
    {"", 10, Kind::whole},
    {"bytes=0-", 10, Kind::partial, {{0, 10}}},
    {"bytes=-3", 10, Kind::partial, {{7, 3}}},
    {"bytes=-20", 10, Kind::partial, {{0, 10}}},
    {"bytes=5-100", 10, Kind::partial, {{5, 5}}},
    {"bytes=0-0", 10, Kind::partial, {{0, 1}}},
    {"bytes=9-9", 10, Kind::partial, {{9, 1}}},
    {"bytes=10-", 10, Kind::noOverlap},
    {"bytes=10-20,11-", 10, Kind::noOverlap},
    {"bytes=3-1", 10, Kind::invalid},
    {"Bytes=0-1", 10, Kind::invalid},
    {"bytes =0-1", 10, Kind::invalid},
    {" bytes=0-1", 10, Kind::invalid},
    {"items=0-1", 10, Kind::invalid},
    {"bytes=0-1,4-5", 10, Kind::partial, {{0, 2}, {4, 2}}},
    {"bytes=4-5,0-1", 10, Kind::partial, {{4, 2}, {0, 2}}},
    {"bytes=0-1,0-1", 10, Kind::partial, {{0, 2}, {0, 2}}},
    {"bytes=0-4,5-9", 10, Kind::partial, {{0, 5}, {5, 5}}},
    // More bytes asked for than the file holds: ignored.
    {"bytes=0-9,0-9", 10, Kind::whole},
    {"bytes=0-5,5-9", 10, Kind::whole},
    {"bytes=0-,0-", kMax, Kind::whole},
    // No element at all.
    {"bytes=", 10, Kind::whole},
    {"bytes= ,\t, \r\n,", 10, Kind::whole},
    // Trimming around elements and around the dash.
    {"bytes= 1 - 2 ,\t-3\t", 10, Kind::partial, {{1, 2}, {7, 3}}},
    {"bytes=,,1-2,,", 10, Kind::partial, {{1, 2}}},
    {"bytes=+1-+2", 10, Kind::partial, {{1, 2}}},
    {"bytes=-+3", 10, Kind::partial, {{7, 3}}},
    // Malformed elements spoil the whole header.
    {"bytes=1", 10, Kind::invalid},
    {"bytes=-", 10, Kind::invalid},
    {"bytes=--3", 10, Kind::invalid},
    {"bytes=a-3", 10, Kind::invalid},
    {"bytes=1-b", 10, Kind::invalid},
    {"bytes=1 2-3", 10, Kind::invalid},
    {"bytes=+-3", 10, Kind::invalid},
    {"bytes=0x1-2", 10, Kind::invalid},
    {"bytes=5--1", 10, Kind::invalid},
    {"bytes=0-1,x", 10, Kind::invalid},
    {"bytes=0-1,10-,3-1", 10, Kind::invalid},
    // An element past the end is left out before its second part is looked at.
    {"bytes=20-x", 10, Kind::noOverlap},
    {"bytes=20-x,1-2", 10, Kind::partial, {{1, 2}}},
    {"bytes=10-,0-1", 10, Kind::partial, {{0, 2}}},
    // Signed 64-bit limits.
    {"bytes=9223372036854775807-", 10, Kind::noOverlap},
    {"bytes=9223372036854775808-", 10, Kind::invalid},
    {"bytes=0-9223372036854775807", 10, Kind::partial, {{0, 10}}},
    {"bytes=0-9223372036854775808", 10, Kind::invalid},
    {"bytes=-9223372036854775807", 10, Kind::partial, {{0, 10}}},
    {"bytes=-9223372036854775808", 10, Kind::invalid},
    {"bytes=0-99999999999999999999", 10, Kind::invalid},
    {"bytes=9223372036854775806-", kMax, Kind::partial, {{kMax - 1, 1}}},
    {"bytes=-9223372036854775807", kMax, Kind::partial, {{0, kMax}}},
    // An empty file ignores a header that overlaps nothing.
    {"bytes=0-", 0, Kind::whole},
    {"bytes=5-9", 0, Kind::whole},
    {"bytes=x", 0, Kind::invalid},
    // The element count limit: 199 commas are still read, 200 make the header ignored.
    {"bytes=0-1" + repeated(",", 199), 10, Kind::partial, {{0, 2}}},
    {"bytes=0-1" + repeated(",", 200), 10, Kind::whole},
    {"bytes=x" + repeated(",", 199), 10, Kind::invalid},
    {"bytes=x" + repeated(",", 200), 10, Kind::whole},
    {"bytes=0-0" + repeated(",0-0", 199), 1000, Kind::partial,
     std::vector<ByteRange>(200, ByteRange{0, 1})},
    {"bytes=0-0" + repeated(",0-0", 200), 1000, Kind::whole},
};

class ParseRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(ParseRanges, Decides) {
  const RangeCase& c = GetParam();
  const server::RangeDecision decision = server::parseRanges(c.header, c.size);
  EXPECT_EQ(decision.kind, c.kind);
  EXPECT_EQ(describe(decision.ranges), describe(c.ranges));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseRanges, testing::ValuesIn(kRangeCases));

TEST(ContentRange, NamesFirstAndLastByte) {
  EXPECT_EQ(server::contentRange({0, 10}, 10), "bytes 0-9/10");
  EXPECT_EQ(server::contentRange({7, 3}, 10), "bytes 7-9/10");
  EXPECT_EQ(server::contentRange({kMax - 1, 1}, kMax),
            "bytes 9223372036854775806-9223372036854775806/9223372036854775807");
}

TEST(PlanMultipart, LaysOutTheWholeBody) {
  const server::MultipartPlan plan =
      server::planMultipart({{4, 2}, {0, 3}}, 10, "text/plain; charset=utf-8", "b0und", nullptr);
  EXPECT_EQ(plan.contentType, "multipart/byteranges; boundary=b0und");
  EXPECT_EQ(layout(plan.body),
            "--b0und\r\n"
            "Content-Range: bytes 4-5/10\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "\r\n"
            "{4,2}"
            "\r\n--b0und\r\n"
            "Content-Range: bytes 0-2/10\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "\r\n"
            "{0,3}"
            "\r\n--b0und--\r\n");
}

bool isLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(NewBoundary, IsSixtyLowerHexDigitsDrawnAnew) {
  const auto first = server::newBoundary();
  const auto second = server::newBoundary();
  ASSERT_TRUE(first.ok()) << first.error().text;
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_EQ(first->size(), 60u);
  EXPECT_TRUE(isLowerHex(*first)) << *first;
  EXPECT_EQ(second->size(), 60u);
  EXPECT_TRUE(isLowerHex(*second)) << *second;
  EXPECT_NE(*first, *second);
}

// A file answer as the static handler has it when ranges are decided.
class ApplyRanges : public testing::Test {
 protected:
  void SetUp() override {
    answer_ = http::Answer{};
    const std::string path = testing::TempDir() + "apply_ranges_test.txt";
    std::ofstream(path, std::ios::binary) << "0123456789";
    auto opened = platform::File::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    file_ = std::make_shared<platform::File>(std::move(*opened));
    answer_.fields.set("Cache-Control", "no-store");
    answer_.fields.set("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
    answer_.fields.set("Content-Type", "text/css; charset=utf-8");
  }

  std::string field(std::string_view name) const {
    const std::string* value = answer_.fields.find(name);
    return value ? *value : "(absent)";
  }

  void apply(std::string_view header, std::string_view boundary = "BB") {
    server::applyRanges(answer_, server::parseRanges(header, 10), 10, file_, boundary);
  }

  void expectKeptCallerFields() const {
    EXPECT_EQ(field("Cache-Control"), "no-store");
    EXPECT_EQ(field("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
  }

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
  EXPECT_EQ(layout(answer_.body).substr(0, 2 + boundary.size() + 2), "--" + boundary + "\r\n");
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
    EXPECT_EQ(layout(answer_.body), c.body);
    EXPECT_EQ(field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(field("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(field("Content-Range"), c.contentRange);
    EXPECT_EQ(field("Accept-Ranges"), "(absent)");
    EXPECT_EQ(field("Content-Length"), "(absent)");
    expectKeptCallerFields();
  }
}

}  // namespace
