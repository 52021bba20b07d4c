// Every range of a partial answer lies inside the file, the ranges add up to at most its size, and
// the multipart body holds them in order and its length is the exact sum of its segments.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/ranges.h"

namespace {

constexpr std::uint64_t kLargestSize = (std::uint64_t{1} << 62) - 1;

void require(bool condition) {
  if (!condition) std::abort();
}

// The first byte is the file size, or with its high bit set, the next eight bytes are (below 2^62,
// far beyond any real file, so that the multipart length stays representable).
bool readSize(const std::uint8_t*& data, std::size_t& size, std::int64_t& fileSize) {
  if (size < 1) return false;
  if ((data[0] & 0x80) == 0) {
    fileSize = data[0];
    data += 1;
    size -= 1;
    return true;
  }
  if (size < 9) return false;
  std::uint64_t raw;
  std::memcpy(&raw, data + 1, sizeof raw);
  fileSize = static_cast<std::int64_t>(raw & kLargestSize);
  data += 9;
  size -= 9;
  return true;
}

void checkRanges(const server::RangeDecision& decision, std::int64_t fileSize) {
  require(decision.ranges.empty() == (decision.kind != server::RangeDecision::Kind::partial));
  std::int64_t left = fileSize;
  for (const server::ByteRange& range : decision.ranges) {
    require(range.first >= 0 && range.length >= 0);
    require(range.first <= fileSize - range.length);
    require(range.length <= left);
    left -= range.length;
  }
}

void checkMultipart(const server::RangeDecision& decision, std::int64_t fileSize) {
  if (decision.ranges.size() < 2) return;
  const server::MultipartPlan plan = server::planMultipart(
      decision.ranges, fileSize, "text/plain; charset=utf-8", "0f1e2d", nullptr);
  // The ranges in order, between delimiters and part header lines, the closing delimiter last.
  std::vector<server::ByteRange> regions;
  std::int64_t length = 0;
  for (const http::BodySegment& segment : plan.body.segments()) {
    if (const auto* region = std::get_if<http::FileRegion>(&segment)) {
      regions.push_back({region->offset, region->length});
      length += region->length;
    } else {
      length += static_cast<std::int64_t>(std::get<std::string>(segment).size());
    }
  }
  std::size_t at = 0;
  for (const server::ByteRange& range : decision.ranges) {
    if (range.length == 0) continue;
    require(at < regions.size());
    require(regions[at].first == range.first && regions[at].length == range.length);
    ++at;
  }
  require(at == regions.size());
  require(std::holds_alternative<std::string>(plan.body.segments().back()));
  require(plan.body.size() == length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t fileSize = 0;
  if (!readSize(data, size, fileSize)) return 0;
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const server::RangeDecision decision = server::parseRanges(header, fileSize);
  checkRanges(decision, fileSize);
  checkMultipart(decision, fileSize);
  return 0;
}
