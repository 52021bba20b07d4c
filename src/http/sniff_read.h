// The bytes that sniffing looks at, read from a body's memory and file segments, and the type
// they give.
#pragma once

#include <string>

#include "http/body.h"

namespace http {

// The body's first sniffBytes, as far as they can be read: a file that fails or ends early gives
// what came before it.
std::string readSniffBytes(const Body& body);

// The Content-Type sniffed from those bytes; empty when there are none.
std::string sniffedContentType(const Body& body);

}  // namespace http
