// A file's status as the file facilities report it, from what stat gives.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/files.h"

namespace platform {

inline FileInfo infoOf(const struct stat& status) {
  FileInfo info;
  info.isDirectory = S_ISDIR(status.st_mode);
  info.size = status.st_size;
  info.modifiedNs =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
  return info;
}

}  // namespace platform
