#include "http/server_support.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <stdexcept>

#include "http/field_syntax.h"
#include "platform/ascii.h"
#include "platform/socket.h"

namespace http::testing {
namespace {

constexpr std::chrono::seconds longestWait{10};

asio::ip::tcp::endpoint loopback(std::uint16_t port) {
  return {asio::ip::make_address_v4("127.0.0.1"), port};
}

}  // namespace

TestServer::TestServer(Handler handler) : server_(std::move(handler)) {
  auto listener = platform::listenTcp("127.0.0.1", 0);
  if (!listener) throw std::runtime_error(listener.error().text);
  port_ = listener->port();
  serving_ = std::thread(
      [this, l = std::move(*listener)]() mutable { result_ = server_.serve(std::move(l)); });
}

TestServer::~TestServer() {
  (void)server_.close();
  if (serving_.joinable()) serving_.join();
}

platform::Result<void> TestServer::stop() {
  (void)server_.close();
  if (serving_.joinable()) serving_.join();
  return *result_;
}

std::string Response::statusLine() const { return head.substr(0, head.find("\r\n")); }

std::optional<std::string> Response::field(std::string_view name) const {
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    std::size_t end = head.find("\r\n", at + 2);
    std::string_view line = std::string_view(head).substr(at + 2, end - at - 2);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        platform::equalsIgnoreCase(line.substr(0, colon), name)) {
      return std::string(trimBlanks(line.substr(colon + 1)));
    }
    at = end;
  }
  return std::nullopt;
}

std::vector<std::string> Response::fieldNames() const {
  std::vector<std::string> names;
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    std::size_t end = head.find("\r\n", at + 2);
    std::string_view line = std::string_view(head).substr(at + 2, end - at - 2);
    names.emplace_back(line.substr(0, line.find(':')));
    at = end;
  }
  return names;
}

Client::Client(std::uint16_t port) { socket_.connect(loopback(port)); }

void Client::send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes)); }

void Client::shutdownSend() { socket_.shutdown(asio::socket_base::shutdown_send); }

bool Client::fill(std::chrono::milliseconds wait) {
  if (eof_) return false;
  char buffer[65536];
  bool got = false;
  socket_.async_read_some(asio::buffer(buffer), [&](const asio::error_code& error, std::size_t n) {
    pending_.append(buffer, n);
    got = n > 0;
    if (error && error != asio::error::operation_aborted) eof_ = true;
  });
  io_.restart();
  io_.run_for(wait);
  if (!io_.stopped()) {
    socket_.cancel();
    io_.restart();
    io_.run();
  }
  return got;
}

std::string Client::take(std::size_t n) {
  while (pending_.size() < n) {
    if (!fill(longestWait)) break;
  }
  std::string out = pending_.substr(0, n);
  pending_.erase(0, out.size());
  return out;
}

Response Client::read(bool noBody) {
  Response response;
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(longestWait)) {
      ADD_FAILURE() << "no complete answer head; got: " << pending_;
      return response;
    }
  }
  response.head = pending_.substr(0, end + 2);
  pending_.erase(0, end + 4);
  std::string status = response.statusLine();
  bool bodiless = noBody || status.find(" 204 ") != std::string::npos ||
                  status.find(" 304 ") != std::string::npos;
  if (bodiless) return response;
  if (auto length = response.field("Content-Length")) {
    response.body = take(std::stoul(*length));
  } else if (response.field("Transfer-Encoding") == "chunked") {
    response.chunked = true;
    for (;;) {
      while (pending_.find("\r\n") == std::string::npos && fill(longestWait)) {
      }
      std::size_t lineEnd = pending_.find("\r\n");
      if (lineEnd == std::string::npos) break;
      std::size_t size = std::stoul(pending_.substr(0, lineEnd), nullptr, 16);
      pending_.erase(0, lineEnd + 2);
      response.body += take(size);
      take(2);
      if (size == 0) break;
    }
  } else {
    response.body = readUntilClose();
  }
  return response;
}

std::string Client::readSome() {
  if (pending_.empty()) fill(longestWait);
  return std::exchange(pending_, std::string());
}

std::string Client::readUntilClose() {
  auto deadline = std::chrono::steady_clock::now() + longestWait;
  while (!eof_ && std::chrono::steady_clock::now() < deadline) fill(longestWait);
  if (!eof_) ADD_FAILURE() << "the server kept the connection open";
  return std::exchange(pending_, std::string());
}

bool Client::closedByServer() {
  auto deadline = std::chrono::steady_clock::now() + longestWait;
  while (!eof_ && std::chrono::steady_clock::now() < deadline) fill(longestWait);
  return eof_;
}

bool Client::staysOpenIdle(std::chrono::milliseconds wait) {
  fill(wait);
  return !eof_ && pending_.empty();
}

bool connectRefused(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  socket.connect(loopback(port), error);
  return error == asio::error::connection_refused;
}

}  // namespace http::testing
