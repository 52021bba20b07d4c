#include "http/http_date.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t rfcExample = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

struct FormatCase {
  std::int64_t seconds;
  const char* text;
};

const FormatCase formatCases[] = {
    {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
    {rfcExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
    {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
    {-86401, "Tue, 30 Dec 1969 23:59:59 GMT"},
    {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
    {4107542400, "Mon, 01 Mar 2100 00:00:00 GMT"},
    {-2203891200, "Thu, 01 Mar 1900 00:00:00 GMT"},
    {1709164800, "Thu, 29 Feb 2024 00:00:00 GMT"},
    {-62167219200, "Sat, 01 Jan 0000 00:00:00 GMT"},
    {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
    // Outside the four-digit years the date is clamped rather than malformed.
    {-62167219201, "Sat, 01 Jan 0000 00:00:00 GMT"},
    {253402300800, "Fri, 31 Dec 9999 23:59:59 GMT"},
    {std::numeric_limits<std::int64_t>::min(), "Sat, 01 Jan 0000 00:00:00 GMT"},
    {std::numeric_limits<std::int64_t>::max(), "Fri, 31 Dec 9999 23:59:59 GMT"},
};

TEST(FormatHttpDate, KnownInstants) {
  for (const FormatCase& c : formatCases) {
    EXPECT_EQ(http::formatHttpDate(c.seconds), c.text) << c.seconds;
  }
}

// The calendar of the standard library as an independent reference.
std::string referenceDate(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds instant{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  static const char* const dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                dayNames[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                monthNames[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

TEST(FormatHttpDate, MatchesReferenceCalendarAndParsesBack) {
  // A step that is not a whole number of days visits every time of day and every weekday.
  constexpr std::int64_t step = 86400 * 37 + 3727;
  for (std::int64_t s = -62167219200; s <= 253402300799; s += step) {
    const std::string text = http::formatHttpDate(s);
    ASSERT_EQ(text, referenceDate(s)) << s;
    ASSERT_EQ(http::parseHttpDate(text), s) << text;
  }
}

struct ParseCase {
  const char* text;
  std::optional<std::int64_t> seconds;
};

const ParseCase validDates[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", rfcExample},
    {"Sunday, 06-Nov-94 08:49:37 GMT", rfcExample},
    {"Sun Nov  6 08:49:37 1994", rfcExample},
    {"Sun Nov 06 08:49:37 1994", rfcExample},
    {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
    {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
    {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
    {"Thu, 29 Feb 2024 12:00:00 GMT", 1709208000},
    {"Tuesday, 29-Feb-00 00:00:00 GMT", 951782400},
    {"Tue Feb 29 00:00:00 2000", 951782400},
    {"Mon Mar  1 00:00:00 2100", 4107542400},
    // Two-digit years: 69 to 99 are 19xx, 00 to 68 are 20xx.
    {"Wednesday, 31-Dec-69 23:59:59 GMT", -1},
    {"Saturday, 01-Jan-00 00:00:00 GMT", 946684800},
    {"Monday, 31-Dec-68 23:59:59 GMT", 3124223999},
    // A leap second is the first second of the next minute.
    {"Sat, 31 Dec 2016 23:59:60 GMT", 1483228800},
    {"Sat, 01 Jan 0000 00:00:00 GMT", -62167219200},
    {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
    {"Friday, 31-Dec-99 23:59:59 GMT", 946684799},
    {"Fri Dec 31 23:59:59 9999", 253402300799},
    // The date decides, whatever day name it carries.
    {"Mon, 06 Nov 1994 08:49:37 GMT", rfcExample},
    {"Monday, 06-Nov-94 08:49:37 GMT", rfcExample},
    {"Mon Nov  6 08:49:37 1994", rfcExample},
};

TEST(FloorToSeconds, RoundsDownOnBothSidesOfTheEpoch) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0},
      {999'999'999, 0},
      {1'000'000'000, 1},
      {-1, -1},
      {-999'999'999, -1},
      {-1'000'000'000, -1},
      {-1'000'000'001, -2},
      {std::numeric_limits<std::int64_t>::min(),
       std::numeric_limits<std::int64_t>::min() / 1'000'000'000 - 1},
  };
  for (const auto& [nanoseconds, seconds] : cases) {
    EXPECT_EQ(http::floorToSeconds(nanoseconds), seconds) << nanoseconds;
  }
}

TEST(ParseHttpDate, AcceptsTheThreeForms) {
  for (const ParseCase& c : validDates) {
    EXPECT_EQ(http::parseHttpDate(c.text), c.seconds) << c.text;
  }
}

const char* const invalidDates[] = {
    "",
    "Sun, 06 Nov 1994 08:49:37",
    "Sun, 06 Nov 1994 08:49:37 GMT ",
    " Sun, 06 Nov 1994 08:49:37 GMT",
    "Sun, 06 Nov 1994 08:49:37 GMTX",
    "Sun, 06 Nov 1994 08:49:37 UTC",
    "Sun, 06 Nov 1994 08:49:37 gmt",
    "Sun, 06 Nov 1994 08:49:37 +0000",
    "sun, 06 Nov 1994 08:49:37 GMT",
    "Sun, 06 nov 1994 08:49:37 GMT",
    "Sun, 06 NOV 1994 08:49:37 GMT",
    "Snu, 06 Nov 1994 08:49:37 GMT",
    "Sunday, 06 Nov 1994 08:49:37 GMT",
    "Sun, 6 Nov 1994 08:49:37 GMT",
    "Sun, 06 Nov 94 08:49:37 GMT",
    "Sun, 06 Nov 01994 08:49:37 GMT",
    "Sun, 06 Nov 1994 8:49:37 GMT",
    "Sun, 06-Nov-1994 08:49:37 GMT",
    "Sun,  06 Nov 1994 08:49:37 GMT",
    "Sun, 06 Nov 1994 08:49:37  GMT",
    "Sun, +6 Nov 1994 08:49:37 GMT",
    "Sun, 06 Nov 1994 08:4a:37 GMT",
    // Out-of-range fields.
    "Thu, 29 Feb 1900 00:00:00 GMT",
    "Wed, 29 Feb 2023 00:00:00 GMT",
    "Wed, 30 Feb 2000 00:00:00 GMT",
    "Thu, 31 Apr 2024 00:00:00 GMT",
    "Wed, 00 Jan 2020 00:00:00 GMT",
    "Sat, 32 Jan 2020 00:00:00 GMT",
    "Wed, 01 Jan 2020 24:00:00 GMT",
    "Wed, 01 Jan 2020 00:60:00 GMT",
    "Wed, 01 Jan 2020 00:00:61 GMT",
    "Wed, 01 Foo 2020 00:00:00 GMT",
    // RFC 850 specifics.
    "Sun, 06-Nov-94 08:49:37 GMT",
    "Sunday, 06-Nov-1994 08:49:37 GMT",
    "Sunday, 06 Nov 94 08:49:37 GMT",
    "Sunday, 6-Nov-94 08:49:37 GMT",
    "Sunday, 06-Nov-94 08:49:37",
    "sunday, 06-Nov-94 08:49:37 GMT",
    "Sundays, 06-Nov-94 08:49:37 GMT",
    // asctime specifics.
    "Sun Nov 6 08:49:37 1994",
    "Sun Nov   6 08:49:37 1994",
    "Sun Nov  6 08:49:37 94",
    "Sun Nov  6 08:49:37 1994 GMT",
    "Sun Nov  6 08:49:37 1994 ",
    "Sunday Nov  6 08:49:37 1994",
    "Sun Nov 31 08:49:37 1994",
};

TEST(ParseHttpDate, RejectsMalformedDates) {
  for (const char* text : invalidDates) {
    EXPECT_EQ(http::parseHttpDate(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(ParseHttpDate, StopsAtEmbeddedZero) {
  const std::string text("Sun, 06 Nov 1994 08:49:37 GMT\0", 30);
  EXPECT_EQ(http::parseHttpDate(text), std::nullopt);
  EXPECT_EQ(http::parseHttpDate(std::string_view(text).substr(0, 29)), rfcExample);
}

}  // namespace
