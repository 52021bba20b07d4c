#include "server/listings.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "server/listing.h"

namespace server {
namespace {

std::int64_t wallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool settledAt(std::int64_t readNs, const platform::FileVersion& version,
               const std::vector<platform::DirectoryEntry>& entries) {
  const std::int64_t lastChange = std::max(version.modifiedNs, version.changedNs);
  const std::int64_t settle =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Listings::settleTime).count();
  return version.changedNs != 0 && readNs - lastChange > settle &&
         std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.throughLink; });
}

}  // namespace

std::shared_ptr<const Listing> Listings::current(const std::string& path,
                                                 const platform::FileVersion& now) {
  std::shared_ptr<const Listing> listing = find(path);
  if (listing && listing->settled && listing->version == now) return listing;
  return nullptr;
}

platform::Result<std::shared_ptr<const Listing>> Listings::make(
    const std::string& path, const platform::File& folder,
    std::chrono::steady_clock::time_point asked) {
  if (std::shared_ptr<const Listing> since = find(path); since && since->read >= asked) {
    return since;
  }
  platform::Result<platform::FileVersion> version = folder.version();
  if (!version) return version.error();
  auto listing = std::make_shared<Listing>();
  listing->version = *version;
  listing->read = std::chrono::steady_clock::now();
  const std::int64_t readNs = wallClockNs();
  platform::Result<std::vector<platform::DirectoryEntry>> entries = folder.readDirectory();
  if (!entries) return entries.error();
  listing->settled = settledAt(readNs, *version, *entries);
  auto page = std::make_shared<const std::string>(renderListing(std::move(*entries)));
  const std::shared_ptr<const Listing> before = find(path);
  listing->page = before && *before->page == *page ? before->page : std::move(page);
  keep(path, listing);
  return std::shared_ptr<const Listing>(std::move(listing));
}

std::shared_ptr<const Listing> Listings::find(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto found = kept_.find(path);
  return found == kept_.end() ? nullptr : found->second.listing.lock();
}

void Listings::keep(const std::string& path, std::shared_ptr<const Listing> listing) {
  std::lock_guard lock(mutex_);
  if (kept_.size() >= keptFolders && !kept_.contains(path)) {
    std::erase_if(kept_, [](const auto& entry) { return entry.second.listing.expired(); });
    if (kept_.size() >= keptFolders) kept_.erase(kept_.begin());
  }
  Kept& kept = kept_[path];
  kept.listing = listing;
  kept.held = listing->page->size() <= keptPageSize ? std::move(listing) : nullptr;
}

}  // namespace server
