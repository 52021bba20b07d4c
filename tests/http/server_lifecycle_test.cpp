// Serving and closing: the closed result, and connections cut off at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "http/server.h"
#include "http/server_support.h"
#include "platform/socket.h"

namespace http::testing {
namespace {

TEST(ServerLifecycle, CloseEndsServingWithTheClosedResultAndRefusesNewConnections) {
  TestServer server([](Answer& answer, const Request&) { answer.body = "hi"; });
  Client idle(server.port());
  idle.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(idle.read().body, "hi");
  platform::Result<void> served = server.stop();
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error().kind, platform::ErrorKind::closed);
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_TRUE(connectRefused(server.port()));
}

TEST(ServerLifecycle, CloseCutsAnAnswerInProgress) {
  const std::size_t size = 64 << 20;
  TestServer server([&](Answer& answer, const Request&) { answer.body = std::string(size, 'z'); });
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  std::string start = client.readSome();
  ASSERT_NE(start.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_EQ(server.stop().error().kind, platform::ErrorKind::closed);
  std::string rest = client.readUntilClose();
  EXPECT_LT(start.size() + rest.size(), size);
}

TEST(ServerLifecycle, CloseBeforeServeMakesServeReturnAtOnce) {
  Server server([](Answer&, const Request&) {});
  EXPECT_TRUE(server.close().ok());
  auto listener = platform::listenTcp("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok());
  std::uint16_t port = listener->port();
  platform::Result<void> served = server.serve(std::move(*listener));
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error().kind, platform::ErrorKind::closed);
  EXPECT_TRUE(connectRefused(port));
}

// A handler runs on a serving thread: its close cannot wait for its own connection, but it still
// returns with the listener closed.
TEST(ServerLifecycle, CloseFromAHandlerReturnsWithTheListenerClosed) {
  struct Closed {
    platform::Result<void> result;
    bool refusedAfter;
  };
  std::promise<Closed> inHandler;
  TestServer* running = nullptr;
  TestServer server([&](Answer&, const Request&) {
    platform::Result<void> result = running->server().close();
    inHandler.set_value({std::move(result), connectRefused(running->port())});
  });
  running = &server;
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  std::future<Closed> closed = inHandler.get_future();
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const Closed inside = closed.get();
  EXPECT_TRUE(inside.result.ok()) << inside.result.error().text;
  EXPECT_TRUE(inside.refusedAfter);
  EXPECT_TRUE(client.closedByServer());
  platform::Result<void> served = server.stop();
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error().kind, platform::ErrorKind::closed);
}

TEST(ServerLifecycle, ServingThreadIsFreeWhileConnectionsAreServed) {
  std::atomic<std::thread::id> handlerThread;
  std::thread::id servingThread;
  Server server([&](Answer& answer, const Request&) {
    handlerThread = std::this_thread::get_id();
    answer.body = std::string(1, 'x');
  });
  auto listener = platform::listenTcp("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok());
  std::uint16_t port = listener->port();
  std::thread serving([&, l = std::move(*listener)]() mutable {
    servingThread = std::this_thread::get_id();
    (void)server.serve(std::move(l));
  });
  {
    Client client(port);
    client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(client.read().body, "x");
  }
  EXPECT_TRUE(server.close().ok());
  serving.join();
  EXPECT_NE(handlerThread.load(), servingThread);
  EXPECT_TRUE(server.close().ok());
}

}  // namespace
}  // namespace http::testing
