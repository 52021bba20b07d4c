// Reason phrases and which statuses may carry a body.
#pragma once

#include <string>
#include <string_view>

namespace http {

// The standard reason phrase, or "status code N" for a code without one.
std::string reasonPhrase(int status);
// The standard reason phrase, empty for a code without one.
std::string_view standardReasonPhrase(int status);

// False for 1xx, 204 and 304.
bool bodyAllowedForStatus(int status);

}  // namespace http
