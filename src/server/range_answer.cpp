#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "server/ranges.h"
#include "server/static_answers.h"

namespace server {
namespace {

void sendBody(http::Answer& answer, int status, http::Body body) {
  answer.status = status;
  std::array<char, 24> digits;
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), body.size()).ptr;
  answer.fields.setFixed("Accept-Ranges", "bytes");
  answer.fields.set("Content-Length", std::string_view(digits.data(), end));
  answer.body = std::move(body);
}

void sendMultipart(http::Answer& answer, const std::vector<ByteRange>& ranges, std::int64_t size,
                   std::shared_ptr<const platform::File> file, std::string_view boundary) {
  const std::optional<std::string_view> partType = answer.fields.find("Content-Type");
  MultipartPlan plan =
      planMultipart(ranges, size, partType.value_or(""), boundary, std::move(file));
  answer.fields.set("Content-Type", plan.contentType);
  sendBody(answer, 206, std::move(plan.body));
}

}  // namespace

platform::Result<void> applyRanges(http::Answer& answer, const RangeDecision& decision,
                                   std::int64_t size, std::shared_ptr<const platform::File> file) {
  std::string boundary;
  if (decision.kind == RangeDecision::Kind::partial && decision.ranges.size() > 1) {
    auto drawn = newBoundary();
    if (!drawn) return drawn.error();
    boundary = std::move(*drawn);
  }
  applyRanges(answer, decision, size, std::move(file), boundary);
  return {};
}

void applyRanges(http::Answer& answer, const RangeDecision& decision, std::int64_t size,
                 std::shared_ptr<const platform::File> file, std::string_view boundary) {
  using Kind = RangeDecision::Kind;
  switch (decision.kind) {
    case Kind::whole:
      sendBody(answer, 200, http::Body(http::FileRegion{std::move(file), 0, size}));
      return;
    case Kind::invalid:
      sendError(answer, 416, "invalid range");
      return;
    case Kind::noOverlap:
      answer.fields.set("Content-Range", "bytes */" + std::to_string(size));
      sendError(answer, 416, "invalid range: failed to overlap");
      return;
    case Kind::partial:
      break;
  }
  if (decision.ranges.size() > 1) {
    sendMultipart(answer, decision.ranges, size, std::move(file), boundary);
    return;
  }
  const ByteRange& range = decision.ranges.front();
  answer.fields.set("Content-Range", contentRange(range, size));
  sendBody(answer, 206, http::Body(http::FileRegion{std::move(file), range.first, range.length}));
}

}  // namespace server
