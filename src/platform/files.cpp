// File operations that read the same on every system.
#include <string>

#include "platform/files.h"

namespace platform {

bool fileExists(const std::string& path) {
  const Result<FileInfo> info = pathInfo(path);
  return info.ok() && !info->isDirectory;
}

}  // namespace platform
