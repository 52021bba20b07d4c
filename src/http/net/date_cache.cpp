#include "http/net/date_cache.h"

#include <chrono>
#include <cstdint>

#include "http/http_date.h"

namespace http::net {

const std::string& currentHttpDate() {
  thread_local std::int64_t second = -1;
  thread_local std::string text;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  if (now != second) {
    second = now;
    text = formatHttpDate(now);
  }
  return text;
}

}  // namespace http::net
