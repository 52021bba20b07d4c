// From a request path to a path inside the web folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// A segment the folder must never be asked for: a NUL, backslash or colon in it, or a reserved
// device name.
bool isRefusedSegment(std::string_view segment);

// The cleaned path joined under `root` (a clean path) by the system's path rules, or nothing when
// the path is not valid UTF-8 or holds a refused segment.
std::optional<std::string> mapIntoRoot(std::string_view root, std::string_view cleanedPath);

}  // namespace server
