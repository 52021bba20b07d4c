#include "server/conditions.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using server::Precondition;

// Half a second into the Last-Modified second, so that comparisons must cut to whole seconds.
constexpr std::int64_t kModifiedNs = 784111777'500'000'000;
constexpr const char* kSame = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr const char* kSameRfc850 = "Sunday, 06-Nov-94 08:49:37 GMT";
constexpr const char* kSameAsctime = "Sun Nov  6 08:49:37 1994";
constexpr const char* kEarlier = "Sun, 06 Nov 1994 08:49:36 GMT";
constexpr const char* kLater = "Sun, 06 Nov 1994 08:49:38 GMT";
constexpr const char* kFuture = "Fri, 31 Dec 9999 23:59:59 GMT";

constexpr Precondition kProceed = Precondition::proceed;
constexpr Precondition kNotModified = Precondition::notModified;
constexpr Precondition kFailed = Precondition::failed;

struct ConditionCase {
  const char* name;
  const char* method;
  std::vector<http::Field> headers;
  std::int64_t modifiedNs;
  Precondition result;
  bool rangeApplies = true;
};

std::ostream& operator<<(std::ostream& out, const ConditionCase& c) { return out << c.name; }

http::Request requestFor(const ConditionCase& c) {
  http::Request request;
  request.method = c.method;
  request.headers = c.headers;
  return request;
}

const ConditionCase kConditionCases[] = {
    {"NoValidators", "GET", {}, kModifiedNs, kProceed},

    {"IfMatchStar", "GET", {{"If-Match", "*"}}, kModifiedNs, kProceed},
    {"IfMatchTagFails", "GET", {{"If-Match", "\"v1\""}}, kModifiedNs, kFailed},
    {"IfMatchWeakTagFails", "GET", {{"If-Match", "W/\"v1\""}}, kModifiedNs, kFailed},
    {"IfMatchStarAfterTags", "PUT", {{"If-Match", "\"a\", W/\"b\" ,\t*"}}, kModifiedNs, kProceed},
    {"IfMatchStarPrefixCounts", "GET", {{"If-Match", "*junk"}}, kModifiedNs, kProceed},
    {"IfMatchBadElementEndsScan", "GET", {{"If-Match", "bogus, *"}}, kModifiedNs, kFailed},
    {"IfMatchUnterminatedTagEndsScan", "GET", {{"If-Match", "\"a, *"}}, kModifiedNs, kFailed},
    {"IfMatchControlCharInTagEndsScan", "GET", {{"If-Match", "\"a\tb\", *"}}, kModifiedNs, kFailed},
    {"IfMatchOnlyCommas", "GET", {{"If-Match", " , ,"}}, kModifiedNs, kFailed},
    {"IfMatchFirstFieldOnly",
     "GET",
     {{"If-Match", "\"v1\""}, {"If-Match", "*"}},
     kModifiedNs,
     kFailed},

    {"UnmodifiedSinceEarlierFails",
     "GET",
     {{"If-Unmodified-Since", kEarlier}},
     kModifiedNs,
     kFailed},
    {"UnmodifiedSinceEarlierFailsForPost",
     "POST",
     {{"If-Unmodified-Since", kEarlier}},
     kModifiedNs,
     kFailed},
    {"UnmodifiedSinceSameSecondPasses",
     "GET",
     {{"If-Unmodified-Since", kSame}},
     kModifiedNs,
     kProceed},
    {"UnmodifiedSinceBadDateIgnored",
     "GET",
     {{"If-Unmodified-Since", "yesterday"}},
     kModifiedNs,
     kProceed},
    {"UnmodifiedSinceIgnoredWithoutTime", "GET", {{"If-Unmodified-Since", kEarlier}}, 0, kProceed},
    {"UnmodifiedSinceIgnoredWithIfMatch",
     "GET",
     {{"If-Match", "*"}, {"If-Unmodified-Since", kEarlier}},
     kModifiedNs,
     kProceed},
    {"EmptyIfMatchCountsAsAbsent",
     "GET",
     {{"If-Match", ""}, {"If-Unmodified-Since", kEarlier}},
     kModifiedNs,
     kFailed},

    {"NoneMatchStarGet", "GET", {{"If-None-Match", "*"}}, kModifiedNs, kNotModified},
    {"NoneMatchStarHead", "HEAD", {{"If-None-Match", "*"}}, kModifiedNs, kNotModified},
    {"NoneMatchStarPost", "POST", {{"If-None-Match", "*"}}, kModifiedNs, kFailed},
    {"NoneMatchMethodIsCaseSensitive", "get", {{"If-None-Match", "*"}}, kModifiedNs, kFailed},
    {"NoneMatchStarAfterTag", "GET", {{"If-None-Match", "\"x\",*"}}, kModifiedNs, kNotModified},
    {"NoneMatchTagPasses", "GET", {{"If-None-Match", "\"x\""}}, kModifiedNs, kProceed},
    {"NoneMatchTagSkipsModifiedSince",
     "GET",
     {{"If-None-Match", "\"x\""}, {"If-Modified-Since", kFuture}},
     kModifiedNs,
     kProceed},
    {"EmptyNoneMatchCountsAsAbsent",
     "GET",
     {{"If-None-Match", ""}, {"If-Modified-Since", kSame}},
     kModifiedNs,
     kNotModified},

    {"ModifiedSinceSameSecond", "GET", {{"If-Modified-Since", kSame}}, kModifiedNs, kNotModified},
    {"ModifiedSinceRfc850",
     "HEAD",
     {{"If-Modified-Since", kSameRfc850}},
     kModifiedNs,
     kNotModified},
    {"ModifiedSinceAsctime",
     "GET",
     {{"If-Modified-Since", kSameAsctime}},
     kModifiedNs,
     kNotModified},
    {"ModifiedSinceLater", "GET", {{"If-Modified-Since", kLater}}, kModifiedNs, kNotModified},
    {"ModifiedSinceOneSecondEarlier",
     "GET",
     {{"If-Modified-Since", kEarlier}},
     kModifiedNs,
     kProceed},
    {"ModifiedSinceIgnoredForPost", "POST", {{"If-Modified-Since", kSame}}, kModifiedNs, kProceed},
    {"ModifiedSinceIgnoredWithoutTime", "GET", {{"If-Modified-Since", kFuture}}, 0, kProceed},
    {"ModifiedSinceBadDateIgnored",
     "GET",
     {{"If-Modified-Since", "Sun, 06 Nov 1994"}},
     kModifiedNs,
     kProceed},
    // Before the epoch the cut must round down, not toward zero.
    {"ModifiedSinceBeforeEpoch",
     "GET",
     {{"If-Modified-Since", "Wed, 31 Dec 1969 23:59:59 GMT"}},
     -1,
     kNotModified},

    {"IfMatchFailureBeatsNoneMatch",
     "GET",
     {{"If-None-Match", "*"}, {"If-Match", "\"v1\""}},
     kModifiedNs,
     kFailed},
    {"UnmodifiedSinceFailureBeatsNoneMatch",
     "GET",
     {{"If-None-Match", "*"}, {"If-Unmodified-Since", kEarlier}},
     kModifiedNs,
     kFailed},
    {"PassingIfMatchThenNoneMatch",
     "GET",
     {{"If-Match", "*"}, {"If-None-Match", "*"}},
     kModifiedNs,
     kNotModified},

    {"IfRangeTagDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}},
     kModifiedNs,
     kProceed,
     false},
    {"IfRangeWeakTagDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "W/\"v1\""}},
     kModifiedNs,
     kProceed,
     false},
    {"IfRangeSameSecondKeepsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", kSame}},
     kModifiedNs,
     kProceed,
     true},
    {"IfRangeAsctimeKeepsRange",
     "HEAD",
     {{"Range", "bytes=0-1"}, {"If-Range", kSameAsctime}},
     kModifiedNs,
     kProceed,
     true},
    {"IfRangeLaterDateDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", kLater}},
     kModifiedNs,
     kProceed,
     false},
    {"IfRangeEarlierDateDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", kEarlier}},
     kModifiedNs,
     kProceed,
     false},
    {"IfRangeGarbageDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "tomorrow"}},
     kModifiedNs,
     kProceed,
     false},
    {"IfRangeWithoutTimeDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "Thu, 01 Jan 1970 00:00:00 GMT"}},
     0,
     kProceed,
     false},
    {"IfRangeIgnoredForPost",
     "POST",
     {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}},
     kModifiedNs,
     kProceed,
     true},
    {"EmptyIfRangeCountsAsAbsent",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", ""}},
     kModifiedNs,
     kProceed,
     true},
};

class EvaluateConditions : public testing::TestWithParam<ConditionCase> {};

TEST_P(EvaluateConditions, DecidesInOrder) {
  const ConditionCase& c = GetParam();
  const server::ConditionOutcome outcome = server::evaluateConditions(requestFor(c), c.modifiedNs);
  EXPECT_EQ(outcome.result, c.result);
  if (outcome.result == Precondition::proceed) {
    EXPECT_EQ(outcome.rangeApplies, c.rangeApplies);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EvaluateConditions, testing::ValuesIn(kConditionCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DirectoryCase {
  const char* name;
  const char* method;
  std::vector<http::Field> headers;
  std::int64_t modifiedNs;
  bool notModified;
};

const DirectoryCase kDirectoryCases[] = {
    {"SameSecond", "GET", {{"If-Modified-Since", kSame}}, kModifiedNs, true},
    {"Head", "HEAD", {{"If-Modified-Since", kLater}}, kModifiedNs, true},
    {"Earlier", "GET", {{"If-Modified-Since", kEarlier}}, kModifiedNs, false},
    {"Post", "POST", {{"If-Modified-Since", kSame}}, kModifiedNs, false},
    {"NoTime", "GET", {{"If-Modified-Since", kFuture}}, 0, false},
    {"NoHeader", "GET", {}, kModifiedNs, false},
    // A listing consults nothing but If-Modified-Since.
    {"NoneMatchTagDoesNotMatter",
     "GET",
     {{"If-None-Match", "\"x\""}, {"If-Modified-Since", kSame}},
     kModifiedNs,
     true},
    {"NoneMatchStarDoesNotMatter", "GET", {{"If-None-Match", "*"}}, kModifiedNs, false},
    {"IfMatchDoesNotMatter",
     "GET",
     {{"If-Match", "\"v1\""}, {"If-Modified-Since", kSame}},
     kModifiedNs,
     true},
};

TEST(DirectoryNotModified, ConsultsOnlyIfModifiedSince) {
  for (const DirectoryCase& c : kDirectoryCases) {
    http::Request request;
    request.method = c.method;
    request.headers = c.headers;
    EXPECT_EQ(server::directoryNotModified(request, c.modifiedNs), c.notModified) << c.name;
  }
}

}  // namespace
