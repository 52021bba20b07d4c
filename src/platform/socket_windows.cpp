// Listening and probing TCP sockets through Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "platform/socket_handle.h"
#include "platform/system_error.h"

namespace platform {
namespace {

static_assert(noSocket == INVALID_SOCKET);

// Winsock is started once for the whole process and never cleaned up.
int startWinsock() {
  static const int code = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return code;
}

// Overlapped, so the server's completion port can adopt it; never inherited by child processes.
SOCKET newSocket() {
  const SOCKET created = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (created != INVALID_SOCKET || WSAGetLastError() != WSAEINVAL) return created;
  // Systems that predate the no-inherit flag refuse it; clear the flag on the handle instead.
  const SOCKET fallback =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (fallback != INVALID_SOCKET) {
    SetHandleInformation(reinterpret_cast<HANDLE>(fallback), HANDLE_FLAG_INHERIT, 0);
  }
  return fallback;
}

bool waitConnected(SOCKET handle, std::chrono::milliseconds limit) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(handle, &writable);
  FD_SET(handle, &failed);
  const auto count = limit.count() > 0 ? limit.count() : 0;
  timeval timeout = {static_cast<long>(count / 1000), static_cast<long>(count % 1000 * 1000)};
  if (select(0, nullptr, &writable, &failed, &timeout) <= 0) return false;
  if (FD_ISSET(handle, &failed)) return false;
  int code = 0;
  int length = sizeof code;
  return getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) == 0 &&
         code == 0;
}

}  // namespace

void closeSocket(Listener::NativeHandle handle) { closesocket(static_cast<SOCKET>(handle)); }

std::uint16_t Listener::port() const {
  sockaddr_in address = {};
  int length = sizeof address;
  if (!valid_ || getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&address),
                             &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

Result<Listener> listenTcp(const std::string& host, std::uint16_t port) {
  if (const int code = startWinsock(); code != 0) {
    return Error{listenErrorText(host, port, "socket", systemErrorText(code))};
  }
  const std::optional<sockaddr_in> address = ipv4Address(host, port);
  if (!address) return Error{listenErrorText(host, port, "bind", systemErrorText(WSAEINVAL))};
  SocketGuard socket(newSocket());
  if (!socket.valid()) {
    return Error{listenErrorText(host, port, "socket", systemErrorText(WSAGetLastError()))};
  }
  if (bind(socket.get(), asGeneric(*address), sizeof *address) != 0) {
    return Error{listenErrorText(host, port, "bind", systemErrorText(WSAGetLastError()))};
  }
  if (listen(socket.get(), SOMAXCONN) != 0) {
    return Error{listenErrorText(host, port, "listen", systemErrorText(WSAGetLastError()))};
  }
  return Listener(socket.release());
}

bool canConnect(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit) {
  if (startWinsock() != 0) return false;
  const std::optional<sockaddr_in> address = ipv4Address(host, port);
  if (!address) return false;
  SocketGuard socket(newSocket());
  if (!socket.valid()) return false;
  u_long nonBlocking = 1;
  if (ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0) return false;
  if (connect(socket.get(), asGeneric(*address), sizeof *address) == 0) return true;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
  return waitConnected(socket.get(), limit);
}

}  // namespace platform
