// An answer's body: segments of bytes in memory and regions of open files, sent in order. A handler
// fills it; the connection writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/files.h"

namespace http {

struct FileRegion {
  std::shared_ptr<const platform::File> file;
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// Reads up to `size` bytes of the region, starting `skip` bytes into it: fewer only where the file
// ends early or fails, so that what was read can still be sent. Every reader of a region reads
// through here.
std::size_t readRegion(const FileRegion& region, std::int64_t skip, char* into, std::size_t size);

// Bytes that many answers send at once without a copy each, such as a big folder's listing.
struct SharedBytes {
  std::shared_ptr<const std::string> bytes;
};

using BodySegment = std::variant<std::string, FileRegion, SharedBytes>;

class Body {
 public:
  Body() = default;
  // A body of these bytes, so that a handler can assign text.
  Body(std::string bytes) { append(std::move(bytes)); }
  Body(const char* bytes) : Body(std::string(bytes)) {}
  explicit Body(FileRegion region) { append(std::move(region)); }
  explicit Body(SharedBytes shared) { append(std::move(shared)); }

  // Empty pieces add nothing.
  void append(std::string bytes);
  void append(FileRegion region);
  void append(SharedBytes shared);
  void clear();

  bool empty() const { return segments().empty(); }
  // The sum of the segments' lengths; a file region counts as long as it claims.
  std::int64_t size() const { return size_; }
  std::span<const BodySegment> segments() const {
    if (!many_.empty()) return many_;
    return {&one_, hasOne_ ? 1u : 0u};
  }

 private:
  void add(BodySegment segment);
  BodySegment* last();

  // Most bodies are one segment, which needs no allocation of its own.
  BodySegment one_;
  bool hasOne_ = false;
  std::vector<BodySegment> many_;  // every segment, once there are more than one
  std::int64_t size_ = 0;
};

}  // namespace http
