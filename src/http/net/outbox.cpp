#include "http/net/outbox.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

namespace http::net {
namespace {

// Shared bytes up to this length are copied; longer ones are sent from where they lie.
constexpr std::size_t largestCopiedShared = 65536;
constexpr std::int64_t smallRegion = static_cast<std::int64_t>(largestMeasuredBody);

std::string chunkSizeLine(std::size_t size) {
  char line[24];
  int n = std::snprintf(line, sizeof line, "%zx\r\n", size);
  return std::string(line, static_cast<std::size_t>(n));
}

bool copyRegion(Outbox& out, const FileRegion& region) {
  char buffer[smallRegion];
  std::int64_t offset = region.offset;
  std::int64_t remaining = std::min(region.length, out.left());
  while (remaining > 0) {
    auto read = region.file->readAt(offset, buffer, static_cast<std::size_t>(remaining));
    if (!read || *read == 0) return false;
    out.piece(std::string_view(buffer, *read));
    offset += static_cast<std::int64_t>(*read);
    remaining -= static_cast<std::int64_t>(*read);
  }
  return true;
}

}  // namespace

Outbox::Outbox(std::string head, const AnswerPlan& plan)
    : out_(std::move(head)),
      chunked_(plan.mode == BodyMode::chunked),
      left_(plan.mode == BodyMode::exact ? plan.length.length : INT64_MAX) {}

void Outbox::piece(std::string_view data) {
  data = beginPiece(data);
  out_ += data;
  if (!data.empty() && chunked_) out_ += "\r\n";
}

std::string_view Outbox::beginPiece(std::string_view data) {
  data = data.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(left_, std::ssize(data))));
  left_ -= std::ssize(data);
  if (!data.empty() && chunked_) out_ += chunkSizeLine(data.size());
  return data;
}

void Outbox::endPiece() {
  out_.clear();
  if (chunked_) out_ += "\r\n";
}

void Outbox::finish() {
  if (chunked_) out_ += "0\r\n\r\n";
}

bool copiedWhole(const BodySegment& segment) {
  if (const auto* shared = std::get_if<SharedBytes>(&segment))
    return shared->bytes->size() <= largestCopiedShared;
  if (const auto* region = std::get_if<FileRegion>(&segment)) return region->length <= smallRegion;
  return true;
}

bool copyWhole(Outbox& out, const BodySegment& segment) {
  if (const auto* bytes = std::get_if<std::string>(&segment)) {
    out.piece(*bytes);
  } else if (const auto* shared = std::get_if<SharedBytes>(&segment)) {
    out.piece(*shared->bytes);
  } else {
    return copyRegion(out, std::get<FileRegion>(segment));
  }
  return true;
}

}  // namespace http::net
