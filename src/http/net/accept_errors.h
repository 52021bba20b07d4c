// Which accept failures are passing conditions, and how a socket error is worded.
#pragma once

#include <string>
#include <system_error>

namespace http::net {

// Resets and aborts before acceptance, descriptor and buffer exhaustion, interruptions.
bool isTemporaryAcceptError(const std::error_code& error);

// The system's own text for a socket error.
std::string socketErrorText(const std::error_code& error);

}  // namespace http::net
