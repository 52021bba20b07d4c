#include "http/sniff_read.h"

#include <algorithm>

#include "http/sniff.h"

namespace http {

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
      const std::size_t at = start.size();
      start.resize(at + room);
      const std::size_t read = readRegion(region, 0, start.data() + at, room);
      start.resize(at + read);
      if (read < room && static_cast<std::int64_t>(read) < region.length) break;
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
