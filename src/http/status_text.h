// Reason phrases and which statuses may carry a body.
#pragma once

#include <string>

namespace http {

// The standard reason phrase, or "status code N" for a code without one.
std::string reasonPhrase(int status);

// False for 1xx, 204 and 304.
bool bodyAllowedForStatus(int status);

}  // namespace http
