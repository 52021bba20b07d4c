// The bytes that sniffing looks at, read from a body's memory and file segments.
#pragma once

#include <string>

#include "http/body.h"

namespace http {

// The body's first sniffBytes, as far as they can be read: a file that fails or ends early gives
// what came before it.
std::string readSniffBytes(const Body& body);

}  // namespace http
