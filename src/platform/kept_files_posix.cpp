// A few regular files per thread, each with the status it had when it was opened. A kept file's
// inode cannot be reused while it is held open, so a path whose stat shows the same device, inode,
// owner, mode and status-change time still names that file, with the same rights to it: a change of
// its content, mode, owner or links moves the status-change time.
//
// Each kept file is also watched (inotify, through its descriptor, so the very file is watched),
// and a thread that sleeps until the system reports a change lets it go at once when it is removed,
// renamed, replaced or changed in status: a removed file keeps no disk space for want of a request
// to its path. A file that cannot be watched is not kept.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_status_posix.h"
#include "platform/kept_files.h"
#include "platform/receive_count.h"

namespace platform {
namespace {

constexpr std::uint32_t watchedChanges = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

struct Kept {
  std::string path;
  std::shared_ptr<const File> file;
  struct stat status;  // as the file was opened: what still names the same file
  int watch;
  // The last look at the path that found the same file: the thread's receive count then, and
  // the status it read.
  std::uint64_t lookedAt = 0;
  FileInfo looked;
};

// One thread's kept files, the most recently used first. Only the watching thread reaches into
// another thread's, to let files go.
struct ThreadKept {
  ThreadKept();
  ~ThreadKept();
  ThreadKept(const ThreadKept&) = delete;
  ThreadKept& operator=(const ThreadKept&) = delete;

  std::mutex mutex;
  std::vector<Kept> kept;
};

// Lock order: the watcher's mutex before any thread's.
class Watcher {
 public:
  static Watcher& instance() {
    // Never destroyed: its thread sleeps in a read until the process ends.
    static Watcher* watcher = new Watcher;
    return *watcher;
  }

  // A watch on the open file, counted once more; -1 when it cannot be watched.
  int watch(const File& file) {
    if (inotify_ < 0) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(file.nativeHandle());
    std::lock_guard lock(mutex_);
    const int watch = inotify_add_watch(inotify_, self.c_str(), watchedChanges);
    if (watch >= 0) ++uses_[watch];
    return watch;
  }
  void unwatch(const std::vector<int>& watches) {
    std::lock_guard lock(mutex_);
    for (int watch : watches) unwatchLocked(watch);
  }
  void enroll(ThreadKept& thread) {
    std::lock_guard lock(mutex_);
    threads_.push_back(&thread);
  }
  void leave(ThreadKept& thread) {
    std::vector<Kept> gone;
    std::lock_guard lock(mutex_);
    std::erase(threads_, &thread);
    std::lock_guard threadLock(thread.mutex);
    for (const Kept& kept : thread.kept) unwatchLocked(kept.watch);
    gone.swap(thread.kept);
  }

 private:
  Watcher() : inotify_(inotify_init1(IN_CLOEXEC)) {
    if (inotify_ >= 0) std::thread([this] { run(); }).detach();
  }

  void unwatchLocked(int watch) {
    const auto found = uses_.find(watch);
    if (found == uses_.end() || --found->second > 0) return;
    uses_.erase(found);
    inotify_rm_watch(inotify_, watch);
  }

  void run() {
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t count = read(inotify_, events, sizeof events);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        letGo(event->wd, (event->mask & IN_IGNORED) != 0);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  // Lets go of every kept file with that watch, or of all after the system lost events.
  void letGo(int watch, bool watchEnded) {
    std::vector<Kept> gone;
    std::lock_guard lock(mutex_);
    if (watchEnded) uses_.erase(watch);
    for (ThreadKept* thread : threads_) {
      std::lock_guard threadLock(thread->mutex);
      std::erase_if(thread->kept, [&](Kept& kept) {
        if (watch >= 0 && kept.watch != watch) return false;
        if (!watchEnded) unwatchLocked(kept.watch);
        gone.push_back(std::move(kept));
        return true;
      });
    }
  }

  const int inotify_;
  std::mutex mutex_;
  std::vector<ThreadKept*> threads_;
  std::unordered_map<int, int> uses_;
};

ThreadKept::ThreadKept() { Watcher::instance().enroll(*this); }

ThreadKept::~ThreadKept() { Watcher::instance().leave(*this); }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
         a.st_uid == b.st_uid && a.st_gid == b.st_gid && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

ThreadKept& threadKept() {
  thread_local ThreadKept kept;
  return kept;
}

std::vector<Kept>::iterator findKept(std::vector<Kept>& kept, const std::string& path) {
  return std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.path == path; });
}

}  // namespace

std::optional<KeptFile> reuseKeptFile(const std::string& path, std::uint64_t receivedAt) {
  ThreadKept& thread = threadKept();
  std::shared_ptr<const File> gone;
  int goneWatch;
  {
    std::lock_guard lock(thread.mutex);
    const auto found = findKept(thread.kept, path);
    if (found == thread.kept.end()) return std::nullopt;
    std::rotate(thread.kept.begin(), found, found + 1);
    Kept& kept = thread.kept.front();
    if (receivedAt != unknownReceive && kept.lookedAt >= receivedAt) {
      return KeptFile{kept.file, kept.looked};
    }
    struct stat now;
    const std::uint64_t lookedAt = receivesSoFar();
    if (stat(path.c_str(), &now) == 0 && sameFile(now, kept.status)) {
      kept.lookedAt = lookedAt;
      kept.looked = infoOf(now);
      return KeptFile{kept.file, kept.looked};
    }
    gone = std::move(kept.file);
    goneWatch = kept.watch;
    thread.kept.erase(thread.kept.begin());
  }
  Watcher::instance().unwatch({goneWatch});
  return std::nullopt;
}

void keepFile(const std::string& path, std::shared_ptr<const File> file) {
  struct stat status;
  if (fstat(file->nativeHandle(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  Watcher& watcher = Watcher::instance();
  ThreadKept& thread = threadKept();
  const int watch = watcher.watch(*file);
  if (watch < 0) return;
  std::vector<Kept> gone;
  {
    std::lock_guard lock(thread.mutex);
    // Taken under the lock, once watched: a change before it shows here, and the watcher lets go
    // of the file for any change after it.
    struct stat now;
    const bool unchanged =
        fstat(file->nativeHandle(), &now) == 0 && sameFile(now, status) && now.st_nlink > 0;
    std::vector<Kept>& kept = thread.kept;
    if (const auto found = findKept(kept, path); found != kept.end()) {
      gone.push_back(std::move(*found));
      kept.erase(found);
    }
    // The open that just resolved the path was a look at it, with no receive since.
    Kept opened{path, std::move(file), now, watch, receivesSoFar(), infoOf(now)};
    if (!unchanged) {
      gone.push_back(std::move(opened));
    } else {
      if (kept.size() == keptFilesPerThread) {
        gone.push_back(std::move(kept.back()));
        kept.pop_back();
      }
      kept.insert(kept.begin(), std::move(opened));
    }
  }
  std::vector<int> watches;
  for (const Kept& k : gone) watches.push_back(k.watch);
  watcher.unwatch(watches);
}

}  // namespace platform
