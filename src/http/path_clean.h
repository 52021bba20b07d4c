// Request paths cleaned lexically by the POSIX rules of platform::cleanPath: runs of "/" become
// one, "." segments go, ".." takes the segment before it and never climbs above the root.
#pragma once

#include <string>
#include <string_view>

namespace http {

// platform::cleanPath with POSIX rules, and a trailing "/" of `path` put back.
std::string cleanKeepingSlash(std::string_view path);

// The router's form: empty becomes "/", a missing leading "/" is added, a trailing "/" stays.
std::string cleanRequestPath(std::string_view path);
// True when cleanRequestPath would give the path back as it is.
bool isCleanRequestPath(std::string_view path);

}  // namespace http
