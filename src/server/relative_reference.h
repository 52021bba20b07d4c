// The address of a name in the served folder, written relative to the page that points to it: the
// one form for the listing's links and the file handler's redirects.
#pragma once

#include <string>
#include <string_view>

namespace server {

// `path` is names as they are on disk with slashes between ("a b/", "../x.txt"). Letters, digits,
// "/" and -_.~$&+,:;=@ stay; every other byte becomes "%" and two upper-case hex digits. A colon
// before the first slash gets "./" in front, so that the reference cannot read as a scheme.
std::string relativeReference(std::string_view path);

}  // namespace server
