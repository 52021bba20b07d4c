// One accepted connection: reads its requests one after another, asks the handler, writes the
// answers.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/answer_framing.h"
#include "http/body_decoder.h"
#include "http/message.h"
#include "http/request_head.h"

namespace http::net {

class Outbox;

class Connection {
 public:
  Connection(asio::ip::tcp::socket socket, const Handler& handler);

  // Serves until the peer leaves, an answer ends the connection, or close() is called.
  asio::awaitable<void> run();
  // Ends the connection at once. Must run on the socket's executor.
  void close();
  const asio::any_io_executor& executor() { return executor_; }

 private:
  enum class Drop { dropped, tooLarge, failed };

  asio::awaitable<bool> serveOne();
  asio::awaitable<std::optional<std::size_t>> readHead();
  asio::awaitable<bool> waitReadable();
  asio::awaitable<bool> readMore();
  asio::awaitable<Drop> dropBody(BodyDecoder& body, std::int64_t knownLimit,
                                 std::int64_t readLimit);
  asio::awaitable<bool> answer(Answer& answer, Exchange exchange, BodyDecoder& body);
  asio::awaitable<bool> writeBody(const AnswerPlan& plan, const Body& body, std::string head);
  asio::awaitable<bool> writeRegion(Outbox& out, const FileRegion& region);
  asio::awaitable<bool> writeAll(std::string_view data);
  asio::awaitable<void> lingerAndClose();
  bool callHandler(Answer& answer, const Request& request);

  asio::ip::tcp::socket socket_;
  asio::any_io_executor executor_;
  const Handler& handler_;
  std::string peer_;
  std::string in_;  // bytes received and not yet consumed; empty and freed while idle
  std::optional<asio::steady_timer> linger_;
  bool closed_ = false;
};

}  // namespace http::net
