// HTTP dates: IMF-fixdate out; IMF-fixdate, RFC 850 and asctime in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

// "Sun, 06 Nov 1994 08:49:37 GMT" for seconds since the Unix epoch; times outside the years 0000 to
// 9999 are clamped to them, so that the result always has its four-digit year.
std::string formatHttpDate(std::int64_t unixSeconds);

// The whole second that holds `unixNanoseconds`, rounded down before the epoch too: file times
// have nanoseconds, HTTP dates whole seconds.
std::int64_t floorToSeconds(std::int64_t unixNanoseconds);

// Seconds since the Unix epoch, or nothing when the text is none of the three forms exactly: names
// case-sensitive, fields in range (second 60 is the next minute's first), nothing before or after.
// The day name must be one, but the date alone decides: a day name that does not fall on it is
// taken as a slip of the sender's. Two-digit years 69 to 99 are 19xx, 00 to 68 are 20xx.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

}  // namespace http
