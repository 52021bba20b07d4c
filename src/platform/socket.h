// The few socket operations that start-up needs; serving itself adopts the listener's native
// handle.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace platform {

// An IPv4 TCP socket bound and listening with backlog SOMAXCONN. Owns its handle until released.
class Listener {
 public:
#ifdef _WIN32
  using NativeHandle = std::uintptr_t;  // SOCKET
#else
  using NativeHandle = int;
#endif

  Listener() = default;
  explicit Listener(NativeHandle handle) : handle_(handle), valid_(true) {}
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  bool valid() const { return valid_; }
  NativeHandle nativeHandle() const { return handle_; }
  // Hands the handle over; the Listener no longer closes it.
  NativeHandle release();
  // The port actually bound (useful with port 0).
  std::uint16_t port() const;

 private:
  NativeHandle handle_{};
  bool valid_ = false;
};

// Binds `host:port` (a numeric IPv4 address). No socket option is set, except SO_REUSEADDR on Linux
// so that a restart is not refused while closed connections linger in TIME_WAIT. The error text is
// "listen tcp HOST:PORT: STEP: REASON", STEP being "bind" or "listen" (or "socket").
Result<Listener> listenTcp(const std::string& host, std::uint16_t port);

// True when a TCP connection to `host:port` is established within `limit`; closed again at once.
bool canConnect(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace platform
