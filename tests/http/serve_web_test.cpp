// The serving task over a real folder: how serving ends is what the launcher acts on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "http/server_support.h"
#include "platform/result.h"
#include "platform/socket.h"
#include "server/serve_web.h"

namespace http::testing {
namespace {

std::filesystem::path webFolder() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("serve_web_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(root);
  std::ofstream(root / "hello.txt", std::ios::binary) << "hello";
  return root;
}

// A close on purpose is how every Exit ends serving: taken for a failure, it would put up the
// failure notice on each quit.
TEST(ServeWeb, ServesTheFolderAndEndsWithoutAFailureWhenClosed) {
  const std::filesystem::path root = webFolder();
  auto listener = platform::listenTcp("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok());
  const std::uint16_t port = listener->port();

  std::optional<std::string> failure;
  std::thread serving([&] {
    server::serveWeb(std::move(*listener), root.string(),
                     [&](const platform::Error& error) { failure = error.text; });
  });
  Client client(port);
  client.send("GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n");
  const Response response = client.read();
  server::closeHttpServer();
  serving.join();
  std::filesystem::remove_all(root);

  EXPECT_EQ(response.statusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(response.body, "hello");
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_TRUE(connectRefused(port));
  // Once serving has ended the server is gone, and a late close finds nothing to close.
  server::closeHttpServer();
}

}  // namespace
}  // namespace http::testing
