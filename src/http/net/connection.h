// One accepted connection: reads its requests one after another, asks the handler, writes the
// answers.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "http/answer_framing.h"
#include "http/body_decoder.h"
#include "http/message.h"
#include "http/net/answer_writer.h"
#include "http/net/handler_room.h"
#include "http/net/serving_turn.h"
#include "http/net/tcp_socket.h"
#include "http/request_head.h"

namespace http::net {

class ConnectionSet;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Serves its requests with the handler of `set`, which lists it while it is open, in the turns
  // of its loop.
  Connection(Socket socket, ConnectionSet& set, ServingTurn& turn);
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
  enum class Received { some, wouldBlock, failed };
  // How far serving at once took a request.
  enum class Step { answered, ended, handedOver };
  // A request taken from the input and given to the handler, not yet answered.
  struct Taken {
    HeadError error = HeadError::none;  // the head was refused
    bool handled = false;               // false when the handler failed
    Answer answer;
    Exchange exchange;
    BodyDecoder body;
  };
  // An answer on its way out, and what becomes of the connection after it.
  struct Delivery {
    AnswerWriter writer;
    bool close = false;
    bool linger = false;
  };

  void waitForRequest();
  void readLater();
  void readInTurn(int roundsLeft);
  static void readTurn(ServingTurn& turn);
  void readDeferred(int roundsLeft);
  void serveInTurn();
  static void serveTurn(ServingTurn& turn);
  void end();
  void serveArrived();
  Step serveAtOnce();
  Step answerAtOnce(Delivery delivery);
  Step handOver(asio::awaitable<bool> rest);
  void report(const std::exception_ptr& failure);
  Received receive();
  bool discardArrived();
  HeadScan scanIn(std::size_t& resume);
  Taken take(const HeadScan& scan);
  bool callHandler(Answer& answer, const Request& request);
  static Delivery refusal(HeadError error);
  static Delivery delivery(Answer& answer, const Exchange& exchange);
  bool keepsOpen(const Delivery& delivery);
  bool lingers(const Delivery& delivery) const;
  asio::awaitable<bool> awaitHead();
  asio::awaitable<bool> readMore();
  asio::awaitable<bool> finish(Taken taken);
  asio::awaitable<bool> awaitMadeElsewhere(Answer& answer);
  asio::awaitable<BodyDrop> dropBody(BodyDecoder& body, std::int64_t knownLimit,
                                     std::int64_t readLimit);
  asio::awaitable<bool> deliver(Delivery delivery);
  asio::awaitable<void> lingerAndClose();

  friend class ConnectionSet;

  Socket socket_;
  ConnectionSet& set_;
  ServingTurn& turn_;
  Connection* previous_ = nullptr;  // the set's links, touched only under its lock
  Connection* next_ = nullptr;
  bool listed_ = false;
  std::string peer_;
  std::string in_;  // bytes received and not yet consumed; empty and freed while idle
  std::uint64_t lastReceive_ = 0;  // the thread's receive count after the last receive here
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
