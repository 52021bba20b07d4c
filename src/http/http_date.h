// HTTP dates: IMF-fixdate out; IMF-fixdate, RFC 850 and asctime in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

// "Sun, 06 Nov 1994 08:49:37 GMT" for seconds since the Unix epoch.
std::string formatHttpDate(std::int64_t unixSeconds);

// Seconds since the Unix epoch, or nothing when the text is none of the three forms.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

}  // namespace http
