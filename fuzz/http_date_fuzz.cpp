// Dates that parse must format and parse back to the same instant, and every instant must format to
// a date that parses back (clamped to the four-digit years).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "http/http_date.h"

namespace {

constexpr std::int64_t kFirstSecond = -62167219200;  // Sat, 01 Jan 0000 00:00:00 GMT
constexpr std::int64_t kLastSecond = 253402300799;   // Fri, 31 Dec 9999 23:59:59 GMT

void require(bool condition) {
  if (!condition) std::abort();
}

void checkParsed(std::string_view text) {
  const auto parsed = http::parseHttpDate(text);
  if (!parsed) return;
  require(*parsed >= kFirstSecond && *parsed <= kLastSecond + 1);
  const std::string formatted = http::formatHttpDate(*parsed);
  require(http::parseHttpDate(formatted) == parsed || *parsed == kLastSecond + 1);
  // Only a fixdate is 29 bytes long, and past its day name it formats back to itself unless it
  // names a leap second.
  if (text.size() == 29 && text.substr(23, 2) != "60")
    require(formatted.substr(3) == text.substr(3));
}

void checkFormatted(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return;
  std::int64_t seconds;
  std::memcpy(&seconds, data, sizeof seconds);
  const std::string formatted = http::formatHttpDate(seconds);
  require(formatted.size() == 29);
  const std::int64_t clamped =
      seconds < kFirstSecond ? kFirstSecond : (seconds > kLastSecond ? kLastSecond : seconds);
  require(http::parseHttpDate(formatted) == clamped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkParsed(std::string_view(reinterpret_cast<const char*>(data), size));
  checkFormatted(data, size);
  return 0;
}
