// What the system-neutral part of the socket code needs from each system.
#pragma once

#include <cstdint>
#include <string>

#include "platform/socket.h"

namespace platform {

void closeSocket(Listener::NativeHandle handle);

// "listen tcp HOST:PORT: STEP: REASON".
std::string listenErrorText(const std::string& host, std::uint16_t port, const std::string& step,
                            const std::string& reason);

}  // namespace platform
