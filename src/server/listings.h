// Folder listings made once and shared: every answer that lists a folder as it is sends the same
// page, so a thousand readers of a big folder hold it once between them.
//
// A listing is the folder as read after the request came, or one made earlier while the folder
// cannot have changed since: the folder still has the version it had just before that read (the
// same file, modification and status-change times), the read began more than `settleTime` after
// the folder's last change, and no entry's kind came through a link. A change after such a read
// moves the status-change time to a later value, whatever the clock's resolution; a change within
// the resolution of the one before it could leave the times as they were, hence the wait. A system
// that keeps no status-change time (FAT on Windows, which leaves a folder's times as they were when
// its entries change) gets a read for every request. Pages that come out equal to one still in use
// share its bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/files.h"
#include "platform/result.h"

namespace server {

struct Listing {
  std::shared_ptr<const std::string> page;
  // The folder's, just before it was read.
  platform::FileVersion version;
  std::chrono::steady_clock::time_point read;
  // Whether it stays the folder's listing for as long as the folder keeps `version`.
  bool settled = false;
};

class Listings {
 public:
  static constexpr std::chrono::seconds settleTime{2};
  // Pages up to this size stay kept after their last answer; larger ones only while in use.
  static constexpr std::size_t keptPageSize = 256 * 1024;
  static constexpr std::size_t keptFolders = 64;

  // A listing made earlier that is still that of the folder at `path`, which has `now`.
  std::shared_ptr<const Listing> current(const std::string& path, const platform::FileVersion& now);
  // A listing of `folder`, open at `path`, read after `asked`: one made since then, or a new one.
  platform::Result<std::shared_ptr<const Listing>> make(
      const std::string& path, const platform::File& folder,
      std::chrono::steady_clock::time_point asked);

 private:
  struct Kept {
    std::weak_ptr<const Listing> listing;
    std::shared_ptr<const Listing> held;  // for small pages only
  };
  std::shared_ptr<const Listing> find(const std::string& path);
  void keep(const std::string& path, std::shared_ptr<const Listing> listing);

  std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
};

}  // namespace server
