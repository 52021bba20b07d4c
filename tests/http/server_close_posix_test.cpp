// A close from a handler, on a serving thread, when closing the listener fails: the failure is
// found on the accepting thread and must reach the handler's close intact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "http/server.h"
#include "http/server_support.h"
#include "platform/socket.h"

namespace http::testing {
namespace {

TEST(ServerClose, FromAHandlerReportsTheListenersFailureToClose) {
  auto listener = platform::listenTcp("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok());
  const int handle = listener->nativeHandle();
  const std::uint16_t port = listener->port();
  std::optional<platform::Result<void>> closed;
  Server* running = nullptr;
  Server server([&](Answer& answer, const Request& request) {
    if (request.path != "/close") return;
    // Closed behind the server's back, the listener cannot be closed again.
    ::close(handle);
    closed.emplace(running->close());
    answer.body = "closed";
  });
  running = &server;
  std::optional<platform::Result<void>> served;
  std::thread serving(
      [&, l = std::move(*listener)]() mutable { served.emplace(server.serve(std::move(l))); });

  Client client(port);
  // The first answer lets the accepting thread go back to waiting before the listener goes.
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  (void)client.read();
  client.send("GET /close HTTP/1.1\r\nHost: a\r\n\r\n");
  (void)client.readUntilClose();
  serving.join();

  ASSERT_TRUE(closed.has_value());
  ASSERT_FALSE(closed->ok());
  EXPECT_EQ(closed->error().text.rfind("close tcp 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
      << closed->error().text;
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->error().kind, platform::ErrorKind::closed);
}

}  // namespace
}  // namespace http::testing
