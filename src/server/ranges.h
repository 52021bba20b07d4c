// Byte ranges: parsing the Range header against a file size, and the multipart/byteranges layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"
#include "platform/result.h"

namespace server {

struct ByteRange {
  std::int64_t first = 0;
  std::int64_t length = 0;
};

struct RangeDecision {
  enum class Kind {
    whole,           // send the whole file (no range, ignored header)
    partial,         // 206 with `ranges` (one, or several for multipart)
    invalid,         // 416 "invalid range"
    noOverlap,       // 416 "invalid range: failed to overlap" with Content-Range "bytes */SIZE"
  };
  Kind kind = Kind::whole;
  std::vector<ByteRange> ranges;
};

RangeDecision parseRanges(std::string_view header, std::int64_t size);

// "bytes FIRST-LAST/SIZE"
std::string contentRange(const ByteRange& range, std::int64_t size);

struct MultipartPlan {
  std::string contentType;  // "multipart/byteranges; boundary=..."
  std::vector<http::BodySegment> segments;
  std::int64_t length = 0;  // exact body length
};

MultipartPlan planMultipart(const std::vector<ByteRange>& ranges, std::int64_t size,
                            std::string_view partType, std::string_view boundary);

// 60 lower-case hex digits from 30 random bytes.
platform::Result<std::string> newBoundary();

}  // namespace server
