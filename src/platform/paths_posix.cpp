// The process's locations on Linux.
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/system_error.h"

namespace platform {

Result<std::string> absolutePath(const std::string& path) {
  if (isAbsolutePath(path)) return cleanPath(path);
  const std::optional<std::string> current = currentDirectory();
  if (!current) return Error{"abs " + path + ": " + systemErrorText(errno)};
  return joinPath(*current, path);
}

std::optional<std::string> executablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> currentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace platform
