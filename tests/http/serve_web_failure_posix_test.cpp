// The serving task when accepting fails: the listener is shut down under the server, so that the
// accept loop ends with a real error.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "http/server_support.h"
#include "platform/latch.h"
#include "platform/result.h"
#include "platform/socket.h"
#include "server/serve_web.h"

namespace http::testing {
namespace {

// While the failure is told, the server still answers the connections it has; the close that
// the quit then makes through the exit callback cuts them, and only then is the server let go.
TEST(ServeWeb, AFailureIsToldWhileOpenConnectionsAreStillServed) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("serve_web_failure_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(root);
  std::ofstream(root / "hello.txt", std::ios::binary) << "hello";
  auto listener = platform::listenTcp("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok());
  const int handle = listener->nativeHandle();
  const std::uint16_t port = listener->port();

  std::optional<Client> open;
  platform::Latch handedOver(1);
  std::optional<std::string> failure;
  std::optional<Response> servedDuringFailure;
  bool closedByTheQuit = false;
  std::thread serving([&] {
    server::serveWeb(std::move(*listener), root.string(), [&](const platform::Error& error) {
      failure = error.text;
      handedOver.wait();
      open->send("GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n");
      servedDuringFailure = open->read();
      server::closeHttpServer();
      closedByTheQuit = open->closedByServer();
    });
  });
  open.emplace(port);
  open->send("GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(open->read().body, "hello");
  handedOver.count_down();
  ::shutdown(handle, SHUT_RD);
  serving.join();
  std::filesystem::remove_all(root);

  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->rfind("accept tcp 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
      << *failure;
  ASSERT_TRUE(servedDuringFailure.has_value());
  EXPECT_EQ(servedDuringFailure->body, "hello");
  EXPECT_TRUE(closedByTheQuit);
  EXPECT_TRUE(connectRefused(port));
}

}  // namespace
}  // namespace http::testing
