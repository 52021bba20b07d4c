// File operations that read the same on every system.
#include <string>

#include "platform/files.h"

namespace platform {

Result<std::size_t> File::read(char* buffer, std::size_t size) {
  Result<std::size_t> count = readAt(position_, buffer, size);
  if (count) position_ += static_cast<std::int64_t>(*count);
  return count;
}

bool fileExists(const std::string& path) {
  const Result<FileInfo> info = pathInfo(path);
  return info.ok() && !info->isDirectory;
}

}  // namespace platform
