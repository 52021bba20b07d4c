#include "http/body.h"

#include <algorithm>
#include <utility>

namespace http {

std::size_t readRegion(const FileRegion& region, std::int64_t skip, char* into, std::size_t size) {
  size = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(size), std::max<std::int64_t>(region.length - skip, 0)));
  std::size_t filled = 0;
  while (filled < size) {
    auto count = region.file->readAt(region.offset + skip + static_cast<std::int64_t>(filled),
                                     into + filled, size - filled);
    if (!count || *count == 0) break;
    filled += *count;
  }
  return filled;
}

void Body::append(std::string bytes) {
  if (bytes.empty()) return;
  size_ += std::ssize(bytes);
  if (BodySegment* at = last()) {
    if (auto* text = std::get_if<std::string>(at)) {
      *text += bytes;
      return;
    }
  }
  add(std::move(bytes));
}

void Body::append(FileRegion region) {
  if (region.length <= 0) return;
  size_ += region.length;
  add(std::move(region));
}

void Body::append(SharedBytes shared) {
  if (!shared.bytes || shared.bytes->empty()) return;
  size_ += std::ssize(*shared.bytes);
  add(std::move(shared));
}

void Body::clear() {
  one_ = {};
  hasOne_ = false;
  many_.clear();
  size_ = 0;
}

void Body::add(BodySegment segment) {
  if (!hasOne_ && many_.empty()) {
    one_ = std::move(segment);
    hasOne_ = true;
    return;
  }
  if (many_.empty()) {
    many_.push_back(std::move(one_));
    one_ = {};
    hasOne_ = false;
  }
  many_.push_back(std::move(segment));
}

BodySegment* Body::last() {
  if (!many_.empty()) return &many_.back();
  return hasOne_ ? &one_ : nullptr;
}

}  // namespace http
