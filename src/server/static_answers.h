// The small answers of the static file handler: errors, relative redirects and "not modified".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/message.h"
#include "server/open_failure.h"

namespace server {

// The status, a plain-text body of the message and a line feed; fields set earlier stay, an earlier
// Content-Type is replaced.
void sendError(http::Answer& answer, int status, std::string_view message);
void sendError(http::Answer& answer, const FailureAnswer& failure);

// 301 to a target relative to the request path, the request's query carried along.
void sendRedirect(http::Answer& answer, const http::Request& request, std::string target);

// 304 without the fields that describe a body.
void sendNotModified(http::Answer& answer);

// The IMF-fixdate of the whole second that holds `modifiedNs`.
std::string lastModified(std::int64_t modifiedNs);

}  // namespace server
