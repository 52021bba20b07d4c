// An in-process server on an ephemeral port and a raw-socket client with bounded waits.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/message.h"
#include "http/server.h"
#include "platform/result.h"

namespace http::testing {

class TestServer {
 public:
  explicit TestServer(Handler handler);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return port_; }
  Server& server() { return server_; }
  // Closes the server and returns what serve() returned.
  platform::Result<void> stop();

 private:
  Server server_;
  std::uint16_t port_ = 0;
  std::thread serving_;
  std::optional<platform::Result<void>> result_;
};

struct Response {
  std::string head;  // status line and fields, up to the empty line
  std::string body;  // decoded when chunked
  bool chunked = false;

  std::string statusLine() const;
  // The value of the first field of that name, nothing when absent.
  std::optional<std::string> field(std::string_view name) const;
  // Field names in the order sent.
  std::vector<std::string> fieldNames() const;
};

class Client {
 public:
  explicit Client(std::uint16_t port);
  std::uint16_t localPort() const { return socket_.local_endpoint().port(); }
  void send(std::string_view bytes);
  // One answer, its body delimited by Content-Length, chunking or the end of the connection
  // (`noBody` for answers to HEAD). Fails the test on a timeout.
  Response read(bool noBody = false);
  // Whatever arrives next (at least one byte unless the server closes).
  std::string readSome();
  // Everything until the server closes; also fails on a timeout.
  std::string readUntilClose();
  // True when the server ends the connection within the wait (no further bytes expected).
  bool closedByServer();
  // True when nothing arrives and the connection stays open for `wait`.
  bool staysOpenIdle(std::chrono::milliseconds wait);
  void shutdownSend();

 private:
  bool fill(std::chrono::milliseconds wait);
  std::string take(std::size_t n);

  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
  std::string pending_;
  bool eof_ = false;
};

// True when a connection to the port is refused.
bool connectRefused(std::uint16_t port);

}  // namespace http::testing
