// Socket options of the connections the server accepts, read from the server's end of a live one.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "http/server_support.h"

namespace http::testing {
namespace {

std::uint16_t portOf(const sockaddr_in& address) { return ntohs(address.sin_port); }

// The descriptor of this process that is the server's end of the client's connection.
int serverEndOf(std::uint16_t serverPort, std::uint16_t clientPort) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
    length = sizeof peer;
    if (local.sin_family != AF_INET ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
      continue;
    }
    if (portOf(local) == serverPort && portOf(peer) == clientPort) return fd;
  }
  return -1;
}

// With Nagle's rule on, the short tail of an answer sent from a file waited for the client's
// delayed acknowledgement: about 40 ms per answer for files of a few hundred KiB.
TEST(ConnectionOptions, AcceptedConnectionsSendWithoutDelay) {
  TestServer server([](Answer& answer, const Request&) { answer.body = "ok"; });
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(client.read().body, "ok");

  const int fd = serverEndOf(server.port(), client.localPort());
  ASSERT_GE(fd, 0);
  int noDelay = 0;
  socklen_t length = sizeof noDelay;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
  EXPECT_NE(noDelay, 0);
}

}  // namespace
}  // namespace http::testing
