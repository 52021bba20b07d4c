#include <array>
#include <cstddef>

#include "platform/random.h"
#include "server/ranges.h"

namespace server {
namespace {

constexpr std::size_t boundaryBytes = 30;

std::string partPrefix(bool firstPart, std::string_view boundary, const ByteRange& range,
                       std::int64_t size, std::string_view partType) {
  std::string prefix(firstPart ? "--" : "\r\n--");
  prefix.append(boundary);
  // Part header lines go sorted by name.
  prefix.append("\r\nContent-Range: ");
  prefix.append(contentRange(range, size));
  prefix.append("\r\nContent-Type: ");
  prefix.append(partType);
  prefix.append("\r\n\r\n");
  return prefix;
}

}  // namespace

MultipartPlan planMultipart(const std::vector<ByteRange>& ranges, std::int64_t size,
                            std::string_view partType, std::string_view boundary,
                            std::shared_ptr<const platform::File> file) {
  MultipartPlan plan;
  plan.contentType = "multipart/byteranges; boundary=";
  plan.contentType.append(boundary);
  for (const ByteRange& range : ranges) {
    plan.body.append(partPrefix(plan.body.empty(), boundary, range, size, partType));
    plan.body.append(http::FileRegion{file, range.first, range.length});
  }
  plan.body.append("\r\n--" + std::string(boundary) + "--\r\n");
  return plan;
}

platform::Result<std::string> newBoundary() {
  std::array<unsigned char, boundaryBytes> bytes{};
  if (auto drawn = platform::randomBytes(bytes.data(), bytes.size()); !drawn) {
    return drawn.error();
  }
  constexpr std::string_view hexDigits = "0123456789abcdef";
  std::string boundary;
  boundary.reserve(2 * bytes.size());
  for (const unsigned char byte : bytes) {
    boundary.push_back(hexDigits[byte >> 4]);
    boundary.push_back(hexDigits[byte & 0x0F]);
  }
  return boundary;
}

}  // namespace server
