// The answers written straight onto the connection for requests that cannot be served.
#pragma once

#include <string>

#include "http/request_head.h"

namespace http {

// The complete bytes to send for a head error; the connection is closed after them.
std::string fixedErrorAnswer(HeadError error);

}  // namespace http
