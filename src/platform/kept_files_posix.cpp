// A few regular files per thread, each with the status it had when it was opened. A kept file's
// inode cannot be reused while it is held open, so a path whose stat shows the same device, inode,
// owner, mode and status-change time still names that file, with the same rights to it: a change of
// its content, mode, owner or links moves the status-change time.
#include "platform/kept_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/file_status_posix.h"

namespace platform {
namespace {

struct Kept {
  std::string path;
  std::shared_ptr<const File> file;
  struct stat status;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
         a.st_uid == b.st_uid && a.st_gid == b.st_gid && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The most recently used first.
std::vector<Kept>& keptFiles() {
  thread_local std::vector<Kept> kept;
  return kept;
}

std::vector<Kept>::iterator findKept(std::vector<Kept>& kept, const std::string& path) {
  return std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.path == path; });
}

}  // namespace

std::optional<KeptFile> reuseKeptFile(const std::string& path) {
  std::vector<Kept>& kept = keptFiles();
  const auto found = findKept(kept, path);
  if (found == kept.end()) return std::nullopt;
  struct stat now;
  if (stat(path.c_str(), &now) != 0 || !sameFile(now, found->status)) {
    kept.erase(found);
    return std::nullopt;
  }
  std::rotate(kept.begin(), found, found + 1);
  return KeptFile{kept.front().file, infoOf(now)};
}

void keepFile(const std::string& path, std::shared_ptr<const File> file) {
  struct stat status;
  if (fstat(file->nativeHandle(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  std::vector<Kept>& kept = keptFiles();
  if (const auto found = findKept(kept, path); found != kept.end()) kept.erase(found);
  if (kept.size() == keptFilesPerThread) kept.pop_back();
  kept.insert(kept.begin(), Kept{path, std::move(file), status});
}

}  // namespace platform
