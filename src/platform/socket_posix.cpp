// Listening and probing TCP sockets on Linux.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "platform/socket_handle.h"
#include "platform/system_error.h"

namespace platform {
namespace {

bool waitWritable(int handle, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched = {handle, POLLOUT, 0};
    const int ready = poll(&watched, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool connectionSucceeded(int handle) {
  int code = 0;
  socklen_t length = sizeof code;
  return getsockopt(handle, SOL_SOCKET, SO_ERROR, &code, &length) == 0 && code == 0;
}

}  // namespace

void closeSocket(Listener::NativeHandle handle) { close(handle); }

std::uint16_t Listener::port() const {
  sockaddr_in address = {};
  socklen_t length = sizeof address;
  if (!valid_ || getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

Result<Listener> listenTcp(const std::string& host, std::uint16_t port) {
  const std::optional<sockaddr_in> address = ipv4Address(host, port);
  if (!address) return Error{listenErrorText(host, port, "bind", systemErrorText(EINVAL))};
  SocketGuard socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return Error{listenErrorText(host, port, "socket", systemErrorText(errno))};
  // Lets a restart bind while the last run's connections linger in TIME_WAIT; Linux still refuses
  // the port while another socket listens on it.
  const int enable = 1;
  setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &enable, sizeof enable);
  if (bind(socket.get(), asGeneric(*address), sizeof *address) != 0) {
    return Error{listenErrorText(host, port, "bind", systemErrorText(errno))};
  }
  if (listen(socket.get(), SOMAXCONN) != 0) {
    return Error{listenErrorText(host, port, "listen", systemErrorText(errno))};
  }
  return Listener(socket.release());
}

bool canConnect(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit) {
  const std::optional<sockaddr_in> address = ipv4Address(host, port);
  if (!address) return false;
  SocketGuard socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return false;
  if (connect(socket.get(), asGeneric(*address), sizeof *address) == 0) return true;
  if (errno != EINPROGRESS) return false;
  return waitWritable(socket.get(), limit) && connectionSucceeded(socket.get());
}

}  // namespace platform
