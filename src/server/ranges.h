// Byte ranges: parsing the Range header against a file size, and the multipart/byteranges layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"
#include "platform/files.h"
#include "platform/result.h"

namespace server {

struct ByteRange {
  std::int64_t first = 0;
  std::int64_t length = 0;
};

struct RangeDecision {
  enum class Kind {
    whole,      // send the whole file (no range, ignored header)
    partial,    // 206 with `ranges` (at least one; several for multipart), in request order
    invalid,    // 416 "invalid range"
    noOverlap,  // 416 "invalid range: failed to overlap" with Content-Range "bytes */SIZE"
  };
  Kind kind = Kind::whole;
  std::vector<ByteRange> ranges;
};

// An empty header counts as absent (whole file). Every range of a partial decision lies inside the
// file, and their lengths add up to at most `size`.
RangeDecision parseRanges(std::string_view header, std::int64_t size);

// "bytes FIRST-LAST/SIZE"
std::string contentRange(const ByteRange& range, std::int64_t size);

struct MultipartPlan {
  std::string contentType;  // "multipart/byteranges; boundary=..."
  // For each range its delimiter and part header lines, then the range of `file`; then the closing
  // delimiter.
  http::Body body;
};

// For any real file: the size must leave room for the part headers below the 64-bit limit (2^62
// bytes leaves plenty).
MultipartPlan planMultipart(const std::vector<ByteRange>& ranges, std::int64_t size,
                            std::string_view partType, std::string_view boundary,
                            std::shared_ptr<const platform::File> file);

// 60 lower-case hex digits from 30 random bytes.
platform::Result<std::string> newBoundary();

// Completes a file answer from the decision: 200 or 206 with Accept-Ranges, Content-Length, the
// Content-Range or multipart Content-Type and the body over `file`; or the 416 error
// answer (no file attached). The file's own type is taken from the answer's Content-Type, which
// must be set. Fails, leaving the answer untouched, only when no boundary can be drawn for a
// multipart body.
platform::Result<void> applyRanges(http::Answer& answer, const RangeDecision& decision,
                                   std::int64_t size, std::shared_ptr<const platform::File> file);

// The same with a given boundary, used only when the decision has several ranges.
void applyRanges(http::Answer& answer, const RangeDecision& decision, std::int64_t size,
                 std::shared_ptr<const platform::File> file, std::string_view boundary);

}  // namespace server
