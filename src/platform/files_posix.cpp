// Files and directories through file descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_status_posix.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr int noHandle = -1;

bool holdsZero(const std::string& path) { return path.find('\0') != std::string::npos; }

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Follows links, so a link to a directory lists as a directory; a broken one as a plain entry. The
// entry's own kind, where the folder tells it, spares a stat.
DirectoryEntry entryOf(DIR* directory, const dirent& entry) {
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return {entry.d_name, entry.d_type == DT_DIR, false};
  }
  struct stat status;
  const bool isDirectory =
      fstatat(dirfd(directory), entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
  return {entry.d_name, isDirectory, true};
}

}  // namespace

File::File(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, noHandle)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ != noHandle) close(handle_);
    handle_ = std::exchange(other.handle_, noHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (handle_ != noHandle) close(handle_);
}

Result<File> File::open(const std::string& path) {
  if (holdsZero(path)) return fileError("open", path, EINVAL);
  // O_NONBLOCK only keeps a FIFO in the folder from blocking the open; files and directories ignore
  // it.
  int handle;
  do {
    handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return fileError("open", path, errno);
  return File(handle, path);
}

Result<FileInfo> File::info() const {
  struct stat status;
  if (fstat(handle_, &status) != 0) return fileError("stat", path_, errno);
  return infoOf(status);
}

Result<FileVersion> File::version() const {
  struct stat status;
  if (fstat(handle_, &status) != 0) return fileError("stat", path_, errno);
  return FileVersion{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

Result<std::size_t> File::readAt(std::int64_t offset, char* buffer, std::size_t size) const {
  if (offset < 0) return fileError("read", path_, EINVAL);
  const std::size_t wanted = size < SSIZE_MAX ? size : SSIZE_MAX;
  ssize_t count;
  do {
    count = pread(handle_, buffer, wanted, offset);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return fileError("read", path_, errno);
  return static_cast<std::size_t>(count);
}

Result<std::vector<DirectoryEntry>> File::readDirectory() const {
  // The stream owns and closes its descriptor, so it gets a duplicate; rewinding undoes an earlier
  // read.
  const int duplicate = fcntl(handle_, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return fileError("readdir", path_, errno);
  std::unique_ptr<DIR, DirectoryCloser> directory(fdopendir(duplicate));
  if (!directory) {
    const int code = errno;
    close(duplicate);
    return fileError("readdir", path_, code);
  }
  rewinddir(directory.get());
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(entryOf(directory.get(), *entry));
  }
  if (errno != 0) return fileError("readdir", path_, errno);
  return entries;
}

Result<FileInfo> pathInfo(const std::string& path) {
  if (holdsZero(path)) return fileError("stat", path, EINVAL);
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return fileError("stat", path, errno);
  return infoOf(status);
}

bool sameFile(const std::string& first, const std::string& second) {
  if (holdsZero(first) || holdsZero(second)) return false;
  struct stat one;
  struct stat other;
  return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 &&
         one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace platform
