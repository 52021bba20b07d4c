// Read-only access to files and directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

struct FileInfo {
  bool isDirectory = false;
  std::int64_t size = 0;
  // Nanoseconds since the Unix epoch; 0 when the system reports no time.
  std::int64_t modifiedNs = 0;
};

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
  // The kind was read through a link, so it follows the link's target, which can change while the
  // folder itself does not.
  bool throughLink = false;
};

// Which file this is and the times that move with every change of it: for a folder, with every
// entry added, removed or renamed.
struct FileVersion {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::int64_t modifiedNs = 0;
  // The status-change time, which no program can set back; 0 when the system keeps none.
  std::int64_t changedNs = 0;
  bool operator==(const FileVersion&) const = default;
};

// An open file or directory. Errors carry ErrorKind::notFound (ENOENT, ENOTDIR; Windows 2, 3, 53)
// or ErrorKind::accessDenied (EACCES, EPERM; Windows 5); everything else is ErrorKind::other.
class File {
 public:
#ifdef _WIN32
  using NativeHandle = void*;
#else
  using NativeHandle = int;
#endif

  static Result<File> open(const std::string& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  Result<FileInfo> info() const;
  Result<FileVersion> version() const;
  // Reads at an offset; 0 at the end. A File has no position of its own, so one open file can serve
  // several answers and threads at once.
  Result<std::size_t> readAt(std::int64_t offset, char* buffer, std::size_t size) const;
  // The entries of an open directory, without "." and "..", in the order the system gives them.
  Result<std::vector<DirectoryEntry>> readDirectory() const;

  NativeHandle nativeHandle() const { return handle_; }

 private:
  explicit File(NativeHandle handle, std::string path);
  NativeHandle handle_;
  std::string path_;
};

// The status of a path, following links.
Result<FileInfo> pathInfo(const std::string& path);

// True when the path names an entry that exists and is not a directory; false on any failure.
bool fileExists(const std::string& path);

// True when both paths name the very same existing entry (links followed); false on any failure.
bool sameFile(const std::string& first, const std::string& second);

}  // namespace platform
