#include "server/ranges.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using server::ByteRange;
using Kind = server::RangeDecision::Kind;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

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

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.append(piece);
  return text;
}

const RangeCase rangeCases[] = {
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
    {"bytes=0-,0-", int64Max, Kind::whole},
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
    {"bytes=9223372036854775806-", int64Max, Kind::partial, {{int64Max - 1, 1}}},
    {"bytes=-9223372036854775807", int64Max, Kind::partial, {{0, int64Max}}},
    // A suffix of no bytes selects nothing, so it overlaps nothing either.
    {"bytes=-0", 2048, Kind::noOverlap},
    {"bytes=-0,10-", 10, Kind::noOverlap},
    {"bytes=-0,-2", 10, Kind::partial, {{8, 2}}},
    // An empty file ignores a header that overlaps nothing.
    {"bytes=0-", 0, Kind::whole},
    {"bytes=5-9", 0, Kind::whole},
    {"bytes=-5", 0, Kind::whole},
    {"bytes=-0", 0, Kind::whole},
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

INSTANTIATE_TEST_SUITE_P(Cases, ParseRanges, testing::ValuesIn(rangeCases));

TEST(ContentRange, NamesFirstAndLastByte) {
  EXPECT_EQ(server::contentRange({0, 10}, 10), "bytes 0-9/10");
  EXPECT_EQ(server::contentRange({7, 3}, 10), "bytes 7-9/10");
  EXPECT_EQ(server::contentRange({int64Max - 1, 1}, int64Max),
            "bytes 9223372036854775806-9223372036854775806/9223372036854775807");
}

}  // namespace
