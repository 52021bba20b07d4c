// Ownership of a listening socket and the wording of its errors, the same on every system.
#include <string>
#include <utility>

#include "platform/socket.h"
#include "platform/socket_handle.h"

namespace platform {

Listener::Listener(Listener&& other) noexcept
    : handle_(other.handle_), valid_(std::exchange(other.valid_, false)) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    if (valid_) closeSocket(handle_);
    handle_ = other.handle_;
    valid_ = std::exchange(other.valid_, false);
  }
  return *this;
}

Listener::~Listener() {
  if (valid_) closeSocket(handle_);
}

Listener::NativeHandle Listener::release() {
  valid_ = false;
  return handle_;
}

std::string listenErrorText(const std::string& host, std::uint16_t port, const std::string& step,
                            const std::string& reason) {
  return "listen tcp " + host + ":" + std::to_string(port) + ": " + step + ": " + reason;
}

}  // namespace platform
