// Lexical path cleaning: runs of "/" become one, "." segments go, ".." takes the segment before it
// and never climbs above the root of a rooted path.
#pragma once

#include <string>
#include <string_view>

namespace http {

// The shortest equivalent path; "." for an empty relative result, no trailing "/" but for the root.
std::string cleanPath(std::string_view path);

// The router's form: empty becomes "/", a missing leading "/" is added, a trailing "/" stays.
std::string cleanRequestPath(std::string_view path);

}  // namespace http
