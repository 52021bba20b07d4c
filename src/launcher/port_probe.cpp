#include "launcher/port_probe.h"

#include <chrono>

#include "platform/socket.h"

namespace launcher {

std::string listenAddress() { return std::string(serverHost) + ":" + std::to_string(serverPort); }

bool portOpen() {
  return platform::canConnect(serverHost, serverPort, std::chrono::milliseconds(200));
}

}  // namespace launcher
