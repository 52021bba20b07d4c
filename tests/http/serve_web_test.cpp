// The serving task over a real folder: what it returns is what the launcher acts on.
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

// A close on purpose is how every Exit ends serving: reported as a failure, it would put up the
// failure notice on each quit.
TEST(ServeWeb, ServesTheFolderAndEndsInSuccessWhenClosed) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("serve_web_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(root);
  std::ofstream(root / "hello.txt", std::ios::binary) << "hello";
  auto listener = platform::listenTcp("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok());
  const std::uint16_t port = listener->port();

  std::optional<platform::Result<void>> served;
  std::thread serving(
      [&] { served.emplace(server::serveWeb(std::move(*listener), root.string())); });
  Client client(port);
  client.send("GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n");
  const Response response = client.read();
  server::closeHttpServer();
  serving.join();
  std::filesystem::remove_all(root);

  EXPECT_EQ(response.statusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(response.body, "hello");
  ASSERT_TRUE(served.has_value());
  EXPECT_TRUE(served->ok()) << served->error().text;
  EXPECT_TRUE(connectRefused(port));
}

}  // namespace
}  // namespace http::testing
