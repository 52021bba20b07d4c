#include "http/sniff_read.h"

#include <algorithm>

#include "http/sniff.h"

namespace http {
namespace {

// Appends up to `want` bytes of the region; false when the file gave fewer.
bool readRegion(const FileRegion& region, std::size_t want, std::string& out) {
  std::size_t filled = 0;
  const std::size_t start = out.size();
  out.resize(start + want);
  while (filled < want) {
    auto count = region.file->readAt(region.offset + static_cast<std::int64_t>(filled),
                                     out.data() + start + filled, want - filled);
    if (!count || *count == 0) break;
    filled += *count;
  }
  out.resize(start + filled);
  return filled == want;
}

}  // namespace

std::string readSniffBytes(const Body& body) {
  std::string start;
  for (const BodySegment& segment : body.segments()) {
    const std::size_t room = sniffBytes - start.size();
    if (const auto* bytes = std::get_if<std::string>(&segment)) {
      start.append(*bytes, 0, room);
    } else if (const auto* shared = std::get_if<SharedBytes>(&segment)) {
      start.append(*shared->bytes, 0, room);
    } else {
      const auto& region = std::get<FileRegion>(segment);
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(region.length, room));
      if (!readRegion(region, want, start)) break;
    }
    if (start.size() == sniffBytes) break;
  }
  return start;
}

std::string sniffedContentType(const Body& body) {
  const std::string start = readSniffBytes(body);
  return start.empty() ? std::string() : sniffContentType(start);
}

}  // namespace http
