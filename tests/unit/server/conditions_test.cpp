#include "server/conditions.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using server::Precondition;

// Half a second into the Last-Modified second, so that comparisons must cut to whole seconds.
constexpr std::int64_t modifiedAtNs = 784111777'500'000'000;
constexpr const char* sameDate = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr const char* sameDateRfc850 = "Sunday, 06-Nov-94 08:49:37 GMT";
constexpr const char* sameDateAsctime = "Sun Nov  6 08:49:37 1994";
constexpr const char* earlierDate = "Sun, 06 Nov 1994 08:49:36 GMT";
constexpr const char* laterDate = "Sun, 06 Nov 1994 08:49:38 GMT";
constexpr const char* farFutureDate = "Fri, 31 Dec 9999 23:59:59 GMT";

constexpr Precondition proceeds = Precondition::proceed;
constexpr Precondition unmodified = Precondition::notModified;
constexpr Precondition fails = Precondition::failed;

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

const ConditionCase conditionCases[] = {
    {"NoValidators", "GET", {}, modifiedAtNs, proceeds},

    {"IfMatchStar", "GET", {{"If-Match", "*"}}, modifiedAtNs, proceeds},
    {"IfMatchTagFails", "GET", {{"If-Match", "\"v1\""}}, modifiedAtNs, fails},
    {"IfMatchWeakTagFails", "GET", {{"If-Match", "W/\"v1\""}}, modifiedAtNs, fails},
    {"IfMatchStarAfterTags", "PUT", {{"If-Match", "\"a\", W/\"b\" ,\t*"}}, modifiedAtNs, proceeds},
    {"IfMatchStarPrefixCounts", "GET", {{"If-Match", "*junk"}}, modifiedAtNs, proceeds},
    {"IfMatchBadElementEndsScan", "GET", {{"If-Match", "bogus, *"}}, modifiedAtNs, fails},
    {"IfMatchUnterminatedTagEndsScan", "GET", {{"If-Match", "\"a, *"}}, modifiedAtNs, fails},
    {"IfMatchControlCharInTagEndsScan", "GET", {{"If-Match", "\"a\tb\", *"}}, modifiedAtNs, fails},
    {"IfMatchOnlyCommas", "GET", {{"If-Match", " , ,"}}, modifiedAtNs, fails},
    {"IfMatchFirstFieldOnly",
     "GET",
     {{"If-Match", "\"v1\""}, {"If-Match", "*"}},
     modifiedAtNs,
     fails},

    {"UnmodifiedSinceEarlierFails",
     "GET",
     {{"If-Unmodified-Since", earlierDate}},
     modifiedAtNs,
     fails},
    {"UnmodifiedSinceEarlierFailsForPost",
     "POST",
     {{"If-Unmodified-Since", earlierDate}},
     modifiedAtNs,
     fails},
    {"UnmodifiedSinceSameSecondPasses",
     "GET",
     {{"If-Unmodified-Since", sameDate}},
     modifiedAtNs,
     proceeds},
    {"UnmodifiedSinceBadDateIgnored",
     "GET",
     {{"If-Unmodified-Since", "yesterday"}},
     modifiedAtNs,
     proceeds},
    {"UnmodifiedSinceIgnoredWithoutTime",
     "GET",
     {{"If-Unmodified-Since", earlierDate}},
     0,
     proceeds},
    {"UnmodifiedSinceIgnoredWithIfMatch",
     "GET",
     {{"If-Match", "*"}, {"If-Unmodified-Since", earlierDate}},
     modifiedAtNs,
     proceeds},
    {"EmptyIfMatchCountsAsAbsent",
     "GET",
     {{"If-Match", ""}, {"If-Unmodified-Since", earlierDate}},
     modifiedAtNs,
     fails},

    {"NoneMatchStarGet", "GET", {{"If-None-Match", "*"}}, modifiedAtNs, unmodified},
    {"NoneMatchStarHead", "HEAD", {{"If-None-Match", "*"}}, modifiedAtNs, unmodified},
    {"NoneMatchStarPost", "POST", {{"If-None-Match", "*"}}, modifiedAtNs, fails},
    {"NoneMatchMethodIsCaseSensitive", "get", {{"If-None-Match", "*"}}, modifiedAtNs, fails},
    {"NoneMatchStarAfterTag", "GET", {{"If-None-Match", "\"x\",*"}}, modifiedAtNs, unmodified},
    {"NoneMatchTagPasses", "GET", {{"If-None-Match", "\"x\""}}, modifiedAtNs, proceeds},
    {"NoneMatchTagSkipsModifiedSince",
     "GET",
     {{"If-None-Match", "\"x\""}, {"If-Modified-Since", farFutureDate}},
     modifiedAtNs,
     proceeds},
    {"EmptyNoneMatchCountsAsAbsent",
     "GET",
     {{"If-None-Match", ""}, {"If-Modified-Since", sameDate}},
     modifiedAtNs,
     unmodified},

    {"ModifiedSinceSameSecond", "GET", {{"If-Modified-Since", sameDate}}, modifiedAtNs, unmodified},
    {"ModifiedSinceRfc850",
     "HEAD",
     {{"If-Modified-Since", sameDateRfc850}},
     modifiedAtNs,
     unmodified},
    {"ModifiedSinceAsctime",
     "GET",
     {{"If-Modified-Since", sameDateAsctime}},
     modifiedAtNs,
     unmodified},
    {"ModifiedSinceLater", "GET", {{"If-Modified-Since", laterDate}}, modifiedAtNs, unmodified},
    {"ModifiedSinceOneSecondEarlier",
     "GET",
     {{"If-Modified-Since", earlierDate}},
     modifiedAtNs,
     proceeds},
    {"ModifiedSinceIgnoredForPost",
     "POST",
     {{"If-Modified-Since", sameDate}},
     modifiedAtNs,
     proceeds},
    {"ModifiedSinceIgnoredWithoutTime", "GET", {{"If-Modified-Since", farFutureDate}}, 0, proceeds},
    {"ModifiedSinceBadDateIgnored",
     "GET",
     {{"If-Modified-Since", "Sun, 06 Nov 1994"}},
     modifiedAtNs,
     proceeds},
    // Before the epoch the cut must round down, not toward zero.
    {"ModifiedSinceBeforeEpoch",
     "GET",
     {{"If-Modified-Since", "Wed, 31 Dec 1969 23:59:59 GMT"}},
     -1,
     unmodified},

    {"IfMatchFailureBeatsNoneMatch",
     "GET",
     {{"If-None-Match", "*"}, {"If-Match", "\"v1\""}},
     modifiedAtNs,
     fails},
    {"UnmodifiedSinceFailureBeatsNoneMatch",
     "GET",
     {{"If-None-Match", "*"}, {"If-Unmodified-Since", earlierDate}},
     modifiedAtNs,
     fails},
    {"PassingIfMatchThenNoneMatch",
     "GET",
     {{"If-Match", "*"}, {"If-None-Match", "*"}},
     modifiedAtNs,
     unmodified},

    {"IfRangeTagDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}},
     modifiedAtNs,
     proceeds,
     false},
    {"IfRangeWeakTagDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "W/\"v1\""}},
     modifiedAtNs,
     proceeds,
     false},
    {"IfRangeSameSecondKeepsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", sameDate}},
     modifiedAtNs,
     proceeds,
     true},
    {"IfRangeAsctimeKeepsRange",
     "HEAD",
     {{"Range", "bytes=0-1"}, {"If-Range", sameDateAsctime}},
     modifiedAtNs,
     proceeds,
     true},
    {"IfRangeLaterDateDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", laterDate}},
     modifiedAtNs,
     proceeds,
     false},
    {"IfRangeEarlierDateDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", earlierDate}},
     modifiedAtNs,
     proceeds,
     false},
    {"IfRangeGarbageDropsRange",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "tomorrow"}},
     modifiedAtNs,
     proceeds,
     false},
    {"IfRangeOfTheEpochKeepsRangeOfAFileDatedThen",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "Thu, 01 Jan 1970 00:00:00 GMT"}},
     0,
     proceeds,
     true},
    {"IfRangeAfterTheEpochDropsRangeOfAFileDatedThen",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", "Thu, 01 Jan 1970 00:00:01 GMT"}},
     0,
     proceeds,
     false},
    {"IfRangeIgnoredForPost",
     "POST",
     {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}},
     modifiedAtNs,
     proceeds,
     true},
    {"EmptyIfRangeCountsAsAbsent",
     "GET",
     {{"Range", "bytes=0-1"}, {"If-Range", ""}},
     modifiedAtNs,
     proceeds,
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

INSTANTIATE_TEST_SUITE_P(Cases, EvaluateConditions, testing::ValuesIn(conditionCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct DirectoryCase {
  const char* name;
  const char* method;
  std::vector<http::Field> headers;
  std::int64_t modifiedNs;
  bool notModified;
};

const DirectoryCase directoryCases[] = {
    {"SameSecond", "GET", {{"If-Modified-Since", sameDate}}, modifiedAtNs, true},
    {"Head", "HEAD", {{"If-Modified-Since", laterDate}}, modifiedAtNs, true},
    {"Earlier", "GET", {{"If-Modified-Since", earlierDate}}, modifiedAtNs, false},
    {"Post", "POST", {{"If-Modified-Since", sameDate}}, modifiedAtNs, false},
    {"NoTime", "GET", {{"If-Modified-Since", farFutureDate}}, 0, false},
    {"NoHeader", "GET", {}, modifiedAtNs, false},
    // A listing consults nothing but If-Modified-Since.
    {"NoneMatchTagDoesNotMatter",
     "GET",
     {{"If-None-Match", "\"x\""}, {"If-Modified-Since", sameDate}},
     modifiedAtNs,
     true},
    {"NoneMatchStarDoesNotMatter", "GET", {{"If-None-Match", "*"}}, modifiedAtNs, false},
    {"IfMatchDoesNotMatter",
     "GET",
     {{"If-Match", "\"v1\""}, {"If-Modified-Since", sameDate}},
     modifiedAtNs,
     true},
};

TEST(DirectoryNotModified, ConsultsOnlyIfModifiedSince) {
  for (const DirectoryCase& c : directoryCases) {
    http::Request request;
    request.method = c.method;
    request.headers = c.headers;
    EXPECT_EQ(server::directoryNotModified(request, c.modifiedNs), c.notModified) << c.name;
  }
}

}  // namespace
