// Regular files kept open by the thread that opened them, for the next request of the same path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace platform {

inline constexpr std::size_t keptFilesPerThread = 16;

struct KeptFile {
  std::shared_ptr<const File> file;
  // The path's status as the look that let the file be reused read it.
  FileInfo info;
};

// The file this thread kept for `path`, while opening the path again would give that same file:
// the path still names it, and its owner, mode and status-change time are unchanged. Otherwise
// nothing, and the kept file is let go. The bytes are read from the file as it is when they are
// read, as with a file opened anew.
//
// `receivedAt` is the thread's receive count (receive_count.h) when the request's last bytes came.
// A look at the path made since then, for an earlier request, serves this one too, with the
// status it read then; otherwise the path is looked at anew. So the requests that a loop has read
// before it serves them take one look at a path between them, and each sees every change that was
// complete when it was sent. On Linux one stat of the path takes the place of an open, a stat and
// a close. A kept file
// that is removed, renamed, replaced or changed in status is let go at once, on any thread, without
// waiting for a request to its path, so that it keeps no disk space. Windows keeps
// nothing: a file held open there fails a program that opens it without sharing, as some editors
// do, and keeps its folder from being removed.
std::optional<KeptFile> reuseKeptFile(const std::string& path, std::uint64_t receivedAt);

// Keeps `file`, just opened from `path`, for reuseKeptFile on this thread when it is a regular
// file that can be watched for changes. Past keptFilesPerThread, the one this thread used least
// recently is let go. A kept file closes once it is let go, or its thread has ended, and no answer
// holds it.
void keepFile(const std::string& path, std::shared_ptr<const File> file);

}  // namespace platform
