// A close from a handler, on a serving thread, when closing the listener fails: the failure is
// found on the accepting thread and must reach the handler's close intact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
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
  std::promise<platform::Result<void>> inHandler;
  Server* running = nullptr;
  Server server([&](Answer&, const Request& request) {
    if (request.path != "/close") return;
    // Closed behind the server's back, the listener cannot be closed again.
    ::close(handle);
    inHandler.set_value(running->close());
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
  std::future<platform::Result<void>> closed = inHandler.get_future();
  const bool ready = closed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ready) (void)server.close();
  serving.join();

  ASSERT_TRUE(ready);
  const platform::Result<void> result = closed.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text.rfind("close tcp 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
      << result.error().text;
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->error().kind, platform::ErrorKind::closed);
}

}  // namespace
}  // namespace http::testing
