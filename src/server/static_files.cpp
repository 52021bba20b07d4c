#include "server/static_files.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/files.h"
#include "platform/kept_files.h"
#include "platform/paths.h"
#include "server/conditions.h"
#include "server/file_answer.h"
#include "server/listings.h"
#include "server/open_failure.h"
#include "server/path_mapping.h"
#include "server/static_answers.h"

namespace server {
namespace {

// The part after the final slash once trailing slashes are removed.
std::string_view lastSegment(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path.substr(path.rfind('/') + 1);
}

// Request paths nearly always start with "/"; only the others need a copy.
std::string_view rootedPath(const std::string& path, std::string& storage) {
  if (path.starts_with('/')) return path;
  storage = "/" + path;
  return storage;
}

// Directories are addressed with a trailing slash and files without, so relative links resolve.
bool redirectToCanonicalSlash(http::Answer& answer, const http::Request& request,
                              std::string_view path, bool isDirectory) {
  const bool slash = path.ends_with('/');
  if (isDirectory && !slash) {
    sendRedirect(answer, request, std::string(lastSegment(path)) + "/");
    return true;
  }
  if (!isDirectory && slash) {
    sendRedirect(answer, request, "../" + std::string(lastSegment(path)));
    return true;
  }
  return false;
}

struct OpenEntry {
  std::shared_ptr<const platform::File> file;
  platform::FileInfo info;
};

// The entry at a mapped path with its status, or the answer to its failure. A regular file comes
// from those this thread keeps open when it is still the one the path names (as a look at the path
// since the request came says), and is kept for next time when it was opened anew.
std::variant<OpenEntry, FailureAnswer> openEntry(const std::string& path,
                                                 std::uint64_t receivedAt) {
  if (std::optional<platform::KeptFile> kept = platform::reuseKeptFile(path, receivedAt)) {
    return OpenEntry{std::move(kept->file), kept->info};
  }
  platform::Result<platform::File> file = platform::File::open(path);
  if (!file) return openFailureAnswer(file.error(), path);
  const platform::Result<platform::FileInfo> info = file->info();
  if (!info) return infoFailureAnswer(info.error());
  OpenEntry entry{std::make_shared<const platform::File>(std::move(*file)), *info};
  if (!info->isDirectory) platform::keepFile(path, entry.file);
  return entry;
}

// A folder's index.html is served in place of its listing; any failure here means no index page.
bool sendIndexPage(http::Answer& answer, const http::Request& request,
                   const std::string& directoryPath) {
  auto opened = openEntry(platform::joinPath(directoryPath, "index.html"), request.receivedAt);
  OpenEntry* index = std::get_if<OpenEntry>(&opened);
  if (index == nullptr || index->info.isDirectory) return false;
  sendFile(answer, request, std::move(index->file), index->info, "index.html");
  return true;
}

// The answer holds the listing itself while it sends the page, so that later ones can share it.
void sendListingPage(http::Answer& answer, const std::shared_ptr<const Listing>& listing) {
  answer.status = 200;
  answer.fields.setFixed("Content-Type", "text/html; charset=utf-8");
  answer.body = http::Body(http::SharedBytes{{listing, listing->page.get()}});
}

void sendListingFailure(http::Answer& answer, const platform::Error& error) {
  std::fprintf(stderr, "static files: %s\n", error.text.c_str());
  sendError(answer, 500, "Error reading directory");
}

// A listing still current is sent at once; reading the folder is left to the worker, since a big
// one takes long.
void sendListing(http::Answer& answer, const http::Request& request, const std::string& path,
                 std::shared_ptr<const platform::File> directory, const platform::FileInfo& info,
                 const std::shared_ptr<Listings>& listings) {
  if (directoryNotModified(request, info.modifiedNs)) return sendNotModified(answer);
  if (info.modifiedNs != 0) answer.fields.set("Last-Modified", lastModified(info.modifiedNs));
  const platform::Result<platform::FileVersion> version = directory->version();
  if (!version) return sendListingFailure(answer, version.error());
  if (std::shared_ptr<const Listing> listing = listings->current(path, *version)) {
    return sendListingPage(answer, listing);
  }
  answer.makeElsewhere = [listings, path, directory = std::move(directory),
                          asked = std::chrono::steady_clock::now()](http::Answer& later) {
    const platform::Result<std::shared_ptr<const Listing>> listing =
        listings->make(path, *directory, asked);
    if (!listing) return sendListingFailure(later, listing.error());
    sendListingPage(later, *listing);
  };
}

}  // namespace

StaticFiles::StaticFiles(std::string root) : root_(platform::cleanPath(root)) {}

void StaticFiles::serve(http::Answer& answer, const http::Request& request) const {
  std::string storage;
  const std::string_view path = rootedPath(request.path, storage);
  // Before any lookup, so the page need not exist.
  if (path.ends_with("/index.html")) return sendRedirect(answer, request, "./");
  std::string cleanedPath;
  std::string_view cleaned = path;
  if (!platform::isCleanPosixPath(path)) {
    cleaned = cleanedPath = platform::cleanPath(path, platform::PathStyle::posix);
  }
  const std::optional<std::string> mapped = mapIntoRoot(root_, cleaned);
  if (!mapped) return sendError(answer, internalErrorAnswer);
  auto opened = openEntry(*mapped, request.receivedAt);
  if (const FailureAnswer* failure = std::get_if<FailureAnswer>(&opened)) {
    return sendError(answer, *failure);
  }
  OpenEntry& entry = std::get<OpenEntry>(opened);
  if (redirectToCanonicalSlash(answer, request, path, entry.info.isDirectory)) return;
  if (!entry.info.isDirectory) {
    return sendFile(answer, request, std::move(entry.file), entry.info, lastSegment(cleaned));
  }
  if (sendIndexPage(answer, request, *mapped)) return;
  sendListing(answer, request, *mapped, std::move(entry.file), entry.info, listings_);
}

}  // namespace server
