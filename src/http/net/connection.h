// One accepted connection: reads its requests one after another, asks the handler, writes the
// answers.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/answer_framing.h"
#include "http/body_decoder.h"
#include "http/message.h"
#include "http/net/handler_room.h"
#include "http/request_head.h"

namespace http::net {

class Outbox;
class ConnectionSet;

// Bound to its serving loop's executor, which is smaller to hold than a general one.
using Socket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Serves its requests with the handler of `set`, which lists it while it is open.
  Connection(Socket socket, ConnectionSet& set);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Serves until the peer leaves, an answer ends the connection, or close() is called. Between
  // requests only a readiness wait is pending: an idle connection holds no coroutine frame and no
  // buffer.
  void start();
  // Ends the connection at once. Must run on the socket's executor.
  void close();
  asio::io_context::executor_type executor() { return socket_.get_executor(); }

 private:
  enum class Drop { dropped, tooLarge, failed };
  enum class Received { some, wouldBlock, failed };
  // How far serving at once took a request.
  enum class Step { answered, ended, handedOver };
  // A request taken from the input and given to the handler, not yet answered.
  struct Taken {
    HeadError error = HeadError::none;  // the head was not taken
    bool handled = false;               // false when the handler failed
    Answer answer;
    Exchange exchange;
    BodyDecoder body;
  };

  void waitForRequest();
  void end();
  void serveArrived();
  Step serveAtOnce();
  Step answerAtOnce(const Answer& answer, const Exchange& exchange);
  static bool answersAtOnce(const Taken& taken);
  Step handOver(asio::awaitable<bool> rest);
  void report(const std::exception_ptr& failure);
  asio::awaitable<bool> writeRest(std::string rest, bool complete, AnswerPlan plan);
  bool keepsOpen(bool complete, const AnswerPlan& plan);
  Received receive();
  HeadScan scanIn(std::size_t& resume);
  Taken take(std::size_t headLength);
  asio::awaitable<bool> finish(Taken taken);
  asio::awaitable<bool> serveOne();
  asio::awaitable<std::optional<std::size_t>> readHead();
  asio::awaitable<bool> readMore();
  asio::awaitable<Drop> dropBody(BodyDecoder& body, std::int64_t knownLimit,
                                 std::int64_t readLimit);
  asio::awaitable<bool> answer(Answer& answer, Exchange exchange, BodyDecoder& body);
  asio::awaitable<bool> writeBody(const AnswerPlan& plan, const Body& body, std::string head);
  asio::awaitable<bool> writeRegion(Outbox& out, const FileRegion& region);
  asio::awaitable<bool> sendRegion(Outbox& out, const FileRegion& region);
  asio::awaitable<bool> writeAll(std::string_view data, bool more = false);
  asio::awaitable<bool> writeFromScratch(std::string& pending, std::string_view scratchBytes);
  asio::awaitable<void> lingerAndClose();
  bool callHandler(Answer& answer, const Request& request);
  asio::awaitable<bool> awaitMadeElsewhere(Answer& answer);
  asio::awaitable<bool> writeShared(Outbox& out, std::string_view bytes);

  friend class ConnectionSet;

  Socket socket_;
  ConnectionSet& set_;
  Connection* previous_ = nullptr;  // the set's links, touched only under its lock
  Connection* next_ = nullptr;
  bool listed_ = false;
  std::string peer_;
  std::string in_;  // bytes received and not yet consumed; empty and freed while idle
  // Made only for a close that lingers, so that an idle connection does not carry a timer.
  std::unique_ptr<asio::steady_timer> linger_;
  // The wait between requests lives here. Asio's own handler memory would lend it a block from the
  // thread's cache, often one sized for a larger handler (each accepted connection brings one over
  // from the accepting thread), and an idle connection would hold that block while it waits.
  static constexpr std::size_t waitRoom = 96;
  HandlerRoom<waitRoom> waitMemory_;
  bool closed_ = false;
};

}  // namespace http::net
