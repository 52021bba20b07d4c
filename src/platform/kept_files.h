// Regular files kept open by the thread that opened them, for the next request of the same path.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace platform {

inline constexpr std::size_t keptFilesPerThread = 16;

struct KeptFile {
  std::shared_ptr<const File> file;
  // The path's status as it reads now.
  FileInfo info;
};

// The file this thread kept for `path`, while opening the path again would give that same file:
// the path still names it, and its owner, mode and status-change time are unchanged. Otherwise
// nothing, and the kept file is let go. The bytes are read from the file as it is when they are
// read, as with a file opened anew.
//
// On Linux one stat of the path then takes the place of an open, a stat and a close. A kept file
// that is removed, renamed, replaced or changed in status is let go at once, on any thread, without
// waiting for a request to its path, so that it keeps no disk space. Windows keeps
// nothing: a file held open there fails a program that opens it without sharing, as some editors
// do, and keeps its folder from being removed.
std::optional<KeptFile> reuseKeptFile(const std::string& path);

// Keeps `file`, just opened from `path`, for reuseKeptFile on this thread when it is a regular
// file that can be watched for changes. Past keptFilesPerThread, the one this thread used least
// recently is let go. A kept file closes once it is let go, or its thread has ended, and no answer
// holds it.
void keepFile(const std::string& path, std::shared_ptr<const File> file);

}  // namespace platform
