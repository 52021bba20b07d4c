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

// 301 to `path` relative to the request's, as names on disk with slashes between ("a b/",
// "../x.txt"), written as a URL reference (see relativeReference); the request's query follows as
// it came.
void sendRedirect(http::Answer& answer, const http::Request& request, std::string_view path);

// 304 without the fields that describe a body.
void sendNotModified(http::Answer& answer);

// The IMF-fixdate of the whole second that holds `modifiedNs`.
std::string_view lastModified(std::int64_t modifiedNs);

}  // namespace server
