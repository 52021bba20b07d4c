// No co_await here stands inside the condition of an if, while or switch: g++ 12 lays out the
// frame of such a coroutine wrongly (tools/coroutine-shapes, which ./test runs, says more).
#include "http/net/connection.h"

#include <algorithm>
#include <asio/bind_allocator.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "http/fixed_answers.h"
#include "http/net/buffers.h"
#include "http/net/connection_set.h"
#include "http/net/date_cache.h"
#include "http/sniff_read.h"
#include "platform/receive_count.h"

namespace http::net {
namespace {

using asio::use_awaitable;
using Progress = AnswerWriter::Progress;

constexpr std::size_t firstRead = 4096;
constexpr std::size_t largestRead = 65536;
// Up to this long a lingering close reads and drops what the peer still sends, so that the peer
// can read the answer before unread bytes turn the close into a reset.
constexpr std::chrono::milliseconds lingerTime{500};
// Reads a lingering connection makes before it lets the loop's other connections have their turn.
constexpr int lingerReadsInTurn = 16;

std::string peerText(const Socket& socket) {
  asio::error_code error;
  auto endpoint = socket.remote_endpoint(error);
  if (error) return "unknown peer";
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

}  // namespace

Connection::Connection(Socket socket, ConnectionSet& set, ServingTurn& turn)
    : socket_(std::move(socket)), set_(set), turn_(turn) {}

Connection::~Connection() { set_.remove(*this); }

void Connection::close() {
  closed_ = true;
  asio::error_code ignored;
  socket_.close(ignored);
  if (linger_) linger_->cancel();
}

void Connection::start() {
  asio::post(executor(), [self = shared_from_this()] {
    self->peer_ = peerText(self->socket_);
    // Reads and writes are tried at once; only a socket that is not ready is waited for.
    asio::error_code ignored;
    self->socket_.non_blocking(true, ignored);
    // The writer itself holds back with MSG_MORE what should leave with later bytes. Nagle's rule
    // would also hold an answer's short tail until the client acknowledged the bytes before it,
    // which a client delays by up to 40 ms (200 ms on Windows).
    self->socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    self->waitForRequest();
  });
}

// A request is served by plain handlers while nothing must be awaited; a coroutine takes over for
// what must (a head not yet whole, a body to drop, an answer made on the worker, a full socket, a
// lingering close) and hands back when that is done. The wait between requests holds the
// connection alone.
void Connection::waitForRequest() {
  if (closed_) return end();
  if (in_.empty()) giveBuffer(std::move(in_));
  auto ready = [self = shared_from_this()](const asio::error_code& error) {
    if (error || self->closed_) return self->end();
    const Received got = self->receive();
    if (got == Received::wouldBlock) return self->waitForRequest();
    if (got == Received::failed) return self->end();
    self->serveInTurn();
  };
  socket_.async_wait(asio::socket_base::wait_read,
                     asio::bind_allocator(InRoom<void, waitRoom>(waitMemory_), std::move(ready)));
}

// Between answers a connection of a busy loop reads again only once the loop's other work has run:
// its peer has had time to send the next request by then, so the read nearly always finds it, in
// place of a readiness wait that the reactor re-arms with a system call every time. One more round
// is tried before waiting; a connection alone on its loop waits at once.
void Connection::readLater() {
  if (turn_.lastServed <= 1) return waitForRequest();
  readInTurn(1);
}

void Connection::readInTurn(int roundsLeft) {
  turn_.toRead.push_back({shared_from_this(), roundsLeft});
  if (turn_.toRead.size() == 1) {
    asio::post(executor(), [&turn = turn_] { readTurn(turn); });
  }
}

void Connection::readTurn(ServingTurn& turn) {
  turn.reading.swap(turn.toRead);
  for (const ServingTurn::Later& later : turn.reading) {
    later.connection->readDeferred(later.roundsLeft);
  }
  turn.reading.clear();
}

void Connection::readDeferred(int roundsLeft) {
  if (closed_) return end();
  const Received got = receive();
  if (got == Received::some) return serveInTurn();
  if (got == Received::failed) return end();
  if (roundsLeft == 0) return waitForRequest();
  readInTurn(roundsLeft - 1);
}

// The requests read in one round of the loop are served together after it, so that one look at a
// file they share serves them all (kept_files.h).
void Connection::serveInTurn() {
  turn_.waiting.push_back(shared_from_this());
  if (turn_.waiting.size() == 1) {
    asio::post(executor(), [&turn = turn_] { serveTurn(turn); });
  }
}

void Connection::serveTurn(ServingTurn& turn) {
  turn.serving.swap(turn.waiting);
  turn.lastServed = turn.serving.size();
  for (const std::shared_ptr<Connection>& connection : turn.serving) connection->serveArrived();
  turn.serving.clear();
}

void Connection::end() {
  close();
  set_.remove(*this);
}

// Serves the requests that have arrived, then waits for the next.
void Connection::serveArrived() {
  try {
    while (!closed_) {
      if (in_.empty()) return readLater();
      const Step step = serveAtOnce();
      if (step == Step::handedOver) return;
      if (step == Step::ended) break;
    }
  } catch (...) {
    report(std::current_exception());
  }
  end();
}

// Answers the request at the front of in_ when nothing must be awaited for it, else hands it to a
// coroutine.
Connection::Step Connection::serveAtOnce() {
  std::size_t resume = 0;
  const HeadScan scan = scanIn(resume);
  if (scan.state == HeadScan::incomplete) return handOver(awaitHead());
  Taken taken = take(scan);
  if (taken.error != HeadError::none) return answerAtOnce(refusal(taken.error));
  if (!taken.handled) return Step::ended;
  if (taken.answer.makeElsewhere || taken.exchange.bodyUnread) {
    return handOver(finish(std::move(taken)));
  }
  return answerAtOnce(delivery(taken.answer, taken.exchange));
}

// Writes what the socket takes at once; the rest, and a lingering close, are left to a coroutine.
Connection::Step Connection::answerAtOnce(Delivery delivery) {
  const Progress progress = delivery.writer.write(socket_);
  if (progress == Progress::failed) return Step::ended;
  if (progress == Progress::done) {
    if (keepsOpen(delivery)) return Step::answered;
    if (!lingers(delivery)) return Step::ended;
  }
  return handOver(deliver(std::move(delivery)));
}

// The coroutine starts at once and may end before co_spawn returns, so serving goes on from a
// handler of its own rather than inside the serving that handed over.
Connection::Step Connection::handOver(asio::awaitable<bool> rest) {
  asio::co_spawn(executor(), std::move(rest),
                 [self = shared_from_this()](const std::exception_ptr& failure, bool open) {
                   if (failure) self->report(failure);
                   if (failure || !open) return self->end();
                   asio::post(self->executor(), [self] { self->serveArrived(); });
                 });
  return Step::handedOver;
}

void Connection::report(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& caught) {
    std::fprintf(stderr, "http: connection from %s failed: %s\n", peer_.c_str(), caught.what());
  } catch (...) {
    std::fprintf(stderr, "http: connection from %s failed: unknown exception\n", peer_.c_str());
  }
}

Connection::Received Connection::receive() {
  if (in_.capacity() <= std::string().capacity()) in_ = takeBuffer();
  const std::size_t chunk = std::clamp(in_.size(), firstRead, largestRead);
  asio::error_code error;
  const std::size_t n = socket_.read_some(asio::buffer(scratch(), chunk), error);
  if (!error) {
    in_.append(scratch(), n);
    lastReceive_ = platform::countReceive();
    return Received::some;
  }
  return error == asio::error::would_block ? Received::wouldBlock : Received::failed;
}

// Reads and drops what has arrived; false once the peer has closed or reading failed.
bool Connection::discardArrived() {
  for (int reads = 0; reads < lingerReadsInTurn; ++reads) {
    asio::error_code error;
    socket_.read_some(asio::buffer(scratch(), scratchSize), error);
    if (error == asio::error::would_block) return true;
    if (error) return false;
  }
  return true;
}

// What in_ holds of the next head, after the blank lines that may come before it; `resume` as for
// scanHead.
HeadScan Connection::scanIn(std::size_t& resume) {
  for (;;) {
    const HeadScan scan = scanHead(in_, resume);
    if (scan.skip == 0) return scan;
    in_.erase(0, scan.skip);
    resume = 0;
  }
}

// Takes the head that `scan` found at the front of in_ out of it, and asks the handler.
Connection::Taken Connection::take(const HeadScan& scan) {
  Taken taken;
  if (scan.state == HeadScan::tooLarge) {
    taken.error = HeadError::tooLarge;
    return taken;
  }
  {
    RequestHead head;
    taken.error = parseHead(std::string_view(in_).substr(0, scan.end), head);
    if (taken.error != HeadError::none) return taken;
    Request request = toRequest(head, peer_);
    request.receivedAt = lastReceive_;
    taken.body = BodyDecoder(head.body);
    taken.exchange = exchangeFor(request, head);
    // The request's texts lie in in_ until it has been answered.
    taken.handled = refuseExpectation(request, taken.answer) || callHandler(taken.answer, request);
  }
  in_.erase(0, scan.end);
  return taken;
}

bool Connection::callHandler(Answer& answer, const Request& request) {
  try {
    set_.handler()(answer, request);
    return true;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "http: handler failed serving %s: %s\n", peer_.c_str(), failure.what());
  } catch (...) {
    std::fprintf(stderr, "http: handler failed serving %s: unknown exception\n", peer_.c_str());
  }
  return false;
}

// A refused request may be followed by bytes of it that nobody reads.
Connection::Delivery Connection::refusal(HeadError error) {
  return {AnswerWriter(fixedErrorAnswer(error)), true, true};
}

Connection::Delivery Connection::delivery(Answer& answer, const Exchange& exchange) {
  const AnswerPlan plan = planAnswer(answer, exchange);
  const std::string type = plan.sniff ? sniffedContentType(answer.body) : std::string();
  std::string head = takeBuffer();
  renderHead(answer, exchange, plan, currentHttpDate(), type, head);
  return {AnswerWriter(std::move(head), plan, std::move(answer.body)), plan.connection.close,
          plan.connection.linger};
}

// After an answer is out: true when the connection stays open for the next request.
bool Connection::keepsOpen(const Delivery& delivery) {
  return delivery.writer.complete() && !delivery.close;
}

// Requests that came behind an answer that closes were not read either.
bool Connection::lingers(const Delivery& delivery) const { return delivery.linger || !in_.empty(); }

// Reads until in_ holds a whole head, or one too large to take; false when the peer leaves first.
asio::awaitable<bool> Connection::awaitHead() {
  std::size_t resume = 0;
  for (;;) {
    const HeadScan scan = scanIn(resume);
    if (scan.state != HeadScan::incomplete) co_return true;
    const bool more = co_await readMore();
    if (!more) co_return false;
  }
}

asio::awaitable<bool> Connection::readMore() {
  for (;;) {
    const Received got = receive();
    if (got != Received::wouldBlock) co_return got == Received::some;
    asio::error_code error;
    co_await socket_.async_wait(asio::socket_base::wait_read,
                                asio::redirect_error(use_awaitable, error));
    if (error) co_return false;
  }
}

// Answers a request whose answer or body must be awaited.
asio::awaitable<bool> Connection::finish(Taken taken) {
  Answer& answer = taken.answer;
  Exchange& exchange = taken.exchange;
  if (answer.makeElsewhere) {
    const bool made = co_await awaitMadeElsewhere(answer);
    if (!made) co_return false;
  }
  if (const std::int64_t asked = askedBodyRead(answer, exchange); asked > 0) {
    const BodyDrop drop = co_await dropBody(taken.body, asked + 1, asked);
    afterAskedBodyRead(drop, answer, exchange);
    exchange.bodyUnread = !taken.body.done();
  }
  if (dropsUnreadBody(answer, exchange)) {
    const BodyDrop drop = co_await dropBody(taken.body, maxDroppedBody, maxDroppedBody);
    afterUnreadBodyDrop(drop, exchange);
    exchange.bodyUnread = !taken.body.done();
  }
  const bool open = co_await deliver(delivery(answer, exchange));
  co_return open;
}

// The loop serves its other connections while the worker makes the answer.
asio::awaitable<bool> Connection::awaitMadeElsewhere(Answer& answer) {
  bool made = false;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&](auto resume) {
        set_.worker().run([&, resume = std::move(resume)]() mutable {
          try {
            std::exchange(answer.makeElsewhere, nullptr)(answer);
            made = true;
          } catch (const std::exception& failure) {
            std::fprintf(stderr, "http: making the answer for %s failed: %s\n", peer_.c_str(),
                         failure.what());
          } catch (...) {
            std::fprintf(stderr, "http: making the answer for %s failed: unknown exception\n",
                         peer_.c_str());
          }
          asio::post(std::move(resume));
        });
      },
      use_awaitable);
  co_return made;
}

asio::awaitable<BodyDrop> Connection::dropBody(BodyDecoder& body, std::int64_t knownLimit,
                                               std::int64_t readLimit) {
  const std::int64_t start = body.contentSeen();
  for (;;) {
    if (body.knownRemaining() >= knownLimit) co_return BodyDrop::tooLarge;
    in_.erase(0, body.feed(in_));
    if (body.failed()) co_return BodyDrop::failed;
    if (body.contentSeen() - start > readLimit) co_return BodyDrop::tooLarge;
    if (body.done()) co_return BodyDrop::dropped;
    const bool more = co_await readMore();
    if (!more) co_return BodyDrop::failed;
  }
}

// Writes the answer as the socket takes it, then keeps the connection, lingers or ends it.
asio::awaitable<bool> Connection::deliver(Delivery delivery) {
  for (;;) {
    if (delivery.writer.blocked()) {
      asio::error_code error;
      co_await socket_.async_wait(asio::socket_base::wait_write,
                                  asio::redirect_error(use_awaitable, error));
      if (error) co_return false;
    }
    const Progress progress = delivery.writer.write(socket_);
    if (progress == Progress::failed) co_return false;
    if (progress == Progress::done) break;
  }
  if (keepsOpen(delivery)) co_return true;
  if (lingers(delivery)) co_await lingerAndClose();
  co_return false;
}

// Shuts the sending side, so that the peer reads the answer to its end, then drops what still
// arrives until the peer closes or the time is up.
asio::awaitable<void> Connection::lingerAndClose() {
  asio::error_code error;
  socket_.shutdown(asio::socket_base::shutdown_send, error);
  std::string().swap(in_);
  if (!error && !closed_) {
    linger_ = std::make_unique<asio::steady_timer>(executor(), lingerTime);
    linger_->async_wait([self = shared_from_this()](const asio::error_code& expired) {
      asio::error_code ignored;
      if (!expired) self->socket_.cancel(ignored);
    });
    while (discardArrived()) {
      co_await socket_.async_wait(asio::socket_base::wait_read,
                                  asio::redirect_error(use_awaitable, error));
      if (error) break;
    }
  }
  close();
}

}  // namespace http::net
