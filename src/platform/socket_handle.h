// The socket code's own parts: what its system-neutral part needs from each system, and the guard
// both systems' parts hold a new socket in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/socket.h"

namespace platform {

// What the system returns for no socket: -1 on Linux, INVALID_SOCKET (all bits set) on Windows.
inline constexpr Listener::NativeHandle noSocket = static_cast<Listener::NativeHandle>(-1);

void closeSocket(Listener::NativeHandle handle);

// "listen tcp HOST:PORT: STEP: REASON".
std::string listenErrorText(const std::string& host, std::uint16_t port, const std::string& step,
                            const std::string& reason);

// Closes the socket it holds unless it was released, so every early return closes it.
class SocketGuard {
 public:
  explicit SocketGuard(Listener::NativeHandle handle) : handle_(handle) {}
  SocketGuard(const SocketGuard&) = delete;
  SocketGuard& operator=(const SocketGuard&) = delete;
  ~SocketGuard() {
    if (valid()) closeSocket(handle_);
  }
  bool valid() const { return handle_ != noSocket; }
  Listener::NativeHandle get() const { return handle_; }
  Listener::NativeHandle release() { return std::exchange(handle_, noSocket); }

 private:
  Listener::NativeHandle handle_;
};

}  // namespace platform
