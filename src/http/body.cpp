#include "http/body.h"

#include <utility>

namespace http {

void Body::append(std::string bytes) {
  if (bytes.empty()) return;
  size_ += std::ssize(bytes);
  if (!segments_.empty()) {
    if (auto* last = std::get_if<std::string>(&segments_.back())) {
      *last += bytes;
      return;
    }
  }
  segments_.emplace_back(std::move(bytes));
}

void Body::append(FileRegion region) {
  if (region.length <= 0) return;
  size_ += region.length;
  segments_.emplace_back(std::move(region));
}

void Body::append(SharedBytes shared) {
  if (!shared.bytes || shared.bytes->empty()) return;
  size_ += std::ssize(*shared.bytes);
  segments_.emplace_back(std::move(shared));
}

void Body::clear() {
  segments_.clear();
  size_ = 0;
}

}  // namespace http
