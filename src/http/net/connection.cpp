#include "http/net/connection.h"

#include <algorithm>
#include <array>
#include <asio/bind_allocator.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include "http/field_syntax.h"
#include "http/fixed_answers.h"
#include "http/net/connection_set.h"
#include "http/net/date_cache.h"
#include "http/net/file_sending.h"
#include "http/net/outbox.h"
#include "http/sniff_read.h"
#include "platform/ascii.h"

namespace http::net {
namespace {

using asio::use_awaitable;

// The most of an unread request body that is dropped to keep the connection.
constexpr std::int64_t maxDroppedBody = 262144;
constexpr std::size_t firstRead = 4096;
constexpr std::size_t largestRead = 65536;
// A file region too long to copy behind the head (see copiedWhole) and up to largestSentFromFile
// goes from the file to the socket in the kernel, where it can; a longer one is read into the
// scratch buffer and sent from there streamChunk at a time, as sending a 64 MiB file from the file
// measured slower on loopback (3.0 against 4.6 GB/s), and chunks of 256 KiB a little faster than
// 64 KiB (4.8 against 4.6).
constexpr std::size_t streamChunk = 262144;
constexpr std::int64_t largestSentFromFile = 1 << 20;
#ifdef MSG_MORE
constexpr int moreFlag = MSG_MORE;
#else
constexpr int moreFlag = 0;
#endif
// Gives the peer time to read an answer before unread input makes the close a reset.
constexpr std::chrono::milliseconds lingerTime{500};

std::string peerText(const Socket& socket) {
  asio::error_code error;
  auto endpoint = socket.remote_endpoint(error);
  if (error) return "unknown peer";
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// Received and file bytes pass through here, so that no buffer is zeroed or allocated per read and
// in_ is only as long as its input. Used only between a read and the copy that follows it.
char* scratch() {
  thread_local std::unique_ptr<char[]> buffer(new char[streamChunk]);
  return buffer.get();
}

std::string headFor(const Answer& answer, const Exchange& exchange, const AnswerPlan& plan) {
  const std::string type = plan.sniff ? sniffedContentType(answer.body) : std::string();
  return renderHead(answer, exchange, plan, currentHttpDate(), type);
}

}  // namespace

Connection::Connection(Socket socket, ConnectionSet& set) : socket_(std::move(socket)), set_(set) {}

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
    self->waitForRequest();
  });
}

// A request is served by plain handlers while nothing must be awaited; a coroutine takes over for
// what must (a head not yet whole, a body to drop, an answer made on the worker, a long body, a
// full socket) and hands back when that request is answered. The wait between requests holds the
// connection alone.
void Connection::waitForRequest() {
  if (closed_) return end();
  auto ready = [self = shared_from_this()](const asio::error_code& error) {
    if (error || self->closed_) return self->end();
    const Received got = self->receive();
    if (got == Received::wouldBlock) return self->waitForRequest();
    if (got == Received::failed) return self->end();
    self->serveArrived();
  };
  socket_.async_wait(asio::socket_base::wait_read,
                     asio::bind_allocator(InRoom<void, waitRoom>(waitMemory_), std::move(ready)));
}

void Connection::end() {
  close();
  set_.remove(*this);
}

// Serves the requests that have arrived, then waits for the next.
void Connection::serveArrived() {
  try {
    while (!closed_) {
      if (in_.empty()) return waitForRequest();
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
  if (scan.state != HeadScan::complete) return handOver(serveOne());
  Taken taken = take(scan.end);
  if (!answersAtOnce(taken)) return handOver(finish(std::move(taken)));
  return answerAtOnce(taken.answer, taken.exchange);
}

// The answer's head and body in one buffer and one write, as the coroutine's answer() would send
// them for a request without a body; a full socket hands the rest to a coroutine.
Connection::Step Connection::answerAtOnce(const Answer& answer, const Exchange& exchange) {
  const AnswerPlan plan = planAnswer(answer, exchange);
  Outbox out(headFor(answer, exchange, plan), plan);
  bool whole = true;
  if (plan.mode != BodyMode::none) {
    for (const BodySegment& segment : answer.body.segments())
      whole = whole && copyWhole(out, segment);
    if (whole) out.finish();
  }
  // A file that ends early: the peer must see the answer cut short.
  const bool complete = whole && (plan.mode != BodyMode::exact || out.left() == 0);
  std::string& bytes = out.bytes();
  asio::error_code error;
  std::size_t sent = socket_.send(asio::buffer(bytes), 0, error);
  if (error == asio::error::would_block) {
    sent = 0;
  } else if (error) {
    return Step::ended;
  }
  if (sent < bytes.size()) {
    bytes.erase(0, sent);
    return handOver(writeRest(std::move(bytes), complete, plan));
  }
  return keepsOpen(complete, plan) ? Step::answered : Step::ended;
}

bool Connection::answersAtOnce(const Taken& taken) {
  if (taken.error != HeadError::none || !taken.handled || taken.answer.makeElsewhere ||
      !taken.body.done())
    return false;
  const auto& segments = taken.answer.body.segments();
  return std::all_of(segments.begin(), segments.end(), copiedWhole);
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

asio::awaitable<bool> Connection::writeRest(std::string rest, bool complete, AnswerPlan plan) {
  const bool written = co_await writeAll(rest);
  co_return keepsOpen(written && complete, plan);
}

// After an answer: true when the connection stays open for the next request.
bool Connection::keepsOpen(bool complete, const AnswerPlan& plan) {
  if (!complete || plan.connection.close) return false;
  if (in_.empty()) std::string().swap(in_);
  return true;
}

Connection::Received Connection::receive() {
  const std::size_t chunk = std::clamp(in_.size(), firstRead, largestRead);
  asio::error_code error;
  const std::size_t n = socket_.read_some(asio::buffer(scratch(), chunk), error);
  if (!error) {
    in_.append(scratch(), n);
    return Received::some;
  }
  return error == asio::error::would_block ? Received::wouldBlock : Received::failed;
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

// With `more`, the bytes may wait in the kernel for the ones sent next (MSG_MORE where there is
// one).
asio::awaitable<bool> Connection::writeAll(std::string_view data, bool more) {
  asio::error_code error;
  std::size_t sent =
      socket_.send(asio::buffer(data.data(), data.size()), more ? moreFlag : 0, error);
  if (error == asio::error::would_block) {
    sent = 0;
  } else if (error) {
    co_return false;
  }
  if (sent == data.size()) co_return true;
  co_await asio::async_write(socket_, asio::buffer(data.data() + sent, data.size() - sent),
                             asio::redirect_error(use_awaitable, error));
  co_return !error;
}

// Writes `pending` and then `scratchBytes` in one gathering write while the socket takes them.
// Other connections of the loop use the scratch buffer while this one waits, so what the socket
// does not take at once is moved into `pending` first.
asio::awaitable<bool> Connection::writeFromScratch(std::string& pending,
                                                   std::string_view scratchBytes) {
  const std::array<asio::const_buffer, 2> both{asio::buffer(pending), asio::buffer(scratchBytes)};
  asio::error_code error;
  std::size_t sent = socket_.send(both, 0, error);
  if (error == asio::error::would_block) {
    sent = 0;
  } else if (error) {
    co_return false;
  }
  const std::size_t fromPending = std::min(sent, pending.size());
  pending.erase(0, fromPending);
  pending.append(scratchBytes.substr(sent - fromPending));
  if (pending.empty()) co_return true;
  const bool written = co_await writeAll(pending);
  co_return written;
}

asio::awaitable<void> Connection::lingerAndClose() {
  asio::error_code error;
  socket_.shutdown(asio::socket_base::shutdown_send, error);
  if (!closed_) {
    linger_ = std::make_unique<asio::steady_timer>(executor(), lingerTime);
    co_await linger_->async_wait(asio::redirect_error(use_awaitable, error));
    linger_.reset();
  }
  close();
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

// The length of the head at the front of in_, or nothing when the connection is to end.
asio::awaitable<std::optional<std::size_t>> Connection::readHead() {
  std::size_t resume = 0;
  for (;;) {
    const HeadScan scan = scanIn(resume);
    if (scan.state == HeadScan::complete) co_return scan.end;
    if (scan.state == HeadScan::tooLarge) {
      if (co_await writeAll(fixedErrorAnswer(HeadError::tooLarge))) co_await lingerAndClose();
      co_return std::nullopt;
    }
    if (!co_await readMore()) co_return std::nullopt;
  }
}

asio::awaitable<bool> Connection::serveOne() {
  std::optional<std::size_t> headLength = co_await readHead();
  if (!headLength) co_return false;
  const bool open = co_await finish(take(*headLength));
  co_return open;
}

// Parses the head of `headLength` bytes at the front of in_, takes it out, and asks the handler.
Connection::Taken Connection::take(std::size_t headLength) {
  Taken taken;
  Request request;
  {
    RequestHead head;
    taken.error = parseHead(std::string_view(in_).substr(0, headLength), head);
    if (taken.error != HeadError::none) return taken;
    request = toRequest(head, peer_);
    taken.body = BodyDecoder(head.body);
    taken.exchange = exchangeFor(request);
    taken.exchange.mustClose = head.framingSuspect;
  }
  in_.erase(0, headLength);
  std::string_view expect = trimBlanks(request.header("Expect"));
  if (!expect.empty() && !platform::equalsIgnoreCase(expect, "100-continue")) {
    taken.answer.status = 417;
    taken.answer.fields.set("Connection", "close");
    taken.handled = true;
    return taken;
  }
  // The body is never asked for, so the peer may still be holding it back.
  if (!expect.empty() && taken.exchange.version.atLeast11() && !taken.body.done())
    taken.exchange.mustClose = true;
  taken.handled = callHandler(taken.answer, request);
  return taken;
}

// Answers a taken request, awaiting what it needs. g++ 12 breaks the frames of coroutines here
// when a co_await stands in a condition that may skip it or right after co_return, so neither
// does.
asio::awaitable<bool> Connection::finish(Taken taken) {
  if (taken.error != HeadError::none) {
    co_await writeAll(fixedErrorAnswer(taken.error));
    co_return false;
  }
  if (!taken.handled) co_return false;
  if (taken.answer.makeElsewhere) {
    if (!co_await awaitMadeElsewhere(taken.answer)) co_return false;
  }
  const bool open = co_await answer(taken.answer, taken.exchange, taken.body);
  co_return open;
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

asio::awaitable<Connection::Drop> Connection::dropBody(BodyDecoder& body, std::int64_t knownLimit,
                                                       std::int64_t readLimit) {
  const std::int64_t start = body.contentSeen();
  for (;;) {
    if (body.knownRemaining() >= knownLimit) co_return Drop::tooLarge;
    in_.erase(0, body.feed(in_));
    if (body.failed()) co_return Drop::failed;
    if (body.contentSeen() - start > readLimit) co_return Drop::tooLarge;
    if (body.done()) co_return Drop::dropped;
    if (!co_await readMore()) co_return Drop::failed;
  }
}

asio::awaitable<bool> Connection::answer(Answer& answer, Exchange exchange, BodyDecoder& body) {
  bool linger = false;
  // A connection that ends after this answer needs no draining, and a peer that awaits
  // "100 Continue" would never send what a drop waits for.
  if (answer.readRequestBody > 0 && !body.done() && !exchange.mustClose) {
    Drop drop = co_await dropBody(body, answer.readRequestBody + 1, answer.readRequestBody);
    if (drop != Drop::dropped) {
      answer.fields.set("Connection", "close");
      exchange.mustClose = true;
      linger = drop == Drop::tooLarge;
    }
  }
  // An unread body is dropped only where the connection would otherwise stay open.
  if (!body.done() && !planAnswer(answer, exchange).connection.close) {
    Drop drop = co_await dropBody(body, maxDroppedBody, maxDroppedBody);
    exchange.bodyTooLarge = drop == Drop::tooLarge;
    exchange.mustClose = exchange.mustClose || drop == Drop::failed;
  }
  const AnswerPlan plan = planAnswer(answer, exchange);
  linger = linger || (plan.connection.close && !body.done());
  const bool complete = co_await writeBody(plan, answer.body, headFor(answer, exchange, plan));
  if (keepsOpen(complete, plan)) co_return true;
  if (complete && linger) co_await lingerAndClose();
  co_return false;
}

asio::awaitable<bool> Connection::writeBody(const AnswerPlan& plan, const Body& body,
                                            std::string head) {
  Outbox out(std::move(head), plan);
  if (plan.mode != BodyMode::none) {
    for (const BodySegment& segment : body.segments()) {
      if (copiedWhole(segment)) {
        if (!copyWhole(out, segment)) {
          // A file that ends early: the peer must see the answer cut short.
          co_await writeAll(out.bytes());
          co_return false;
        }
      } else if (const auto* shared = std::get_if<SharedBytes>(&segment)) {
        if (!co_await writeShared(out, *shared->bytes)) co_return false;
      } else if (!co_await writeRegion(out, std::get<FileRegion>(segment))) {
        co_return false;
      }
    }
    out.finish();
  }
  bool written = co_await writeAll(out.bytes());
  co_return written && (plan.mode != BodyMode::exact || out.left() == 0);
}

// Writes long bytes that other answers share from where they lie: a connection whose peer does not
// read holds no copy of them.
asio::awaitable<bool> Connection::writeShared(Outbox& out, std::string_view bytes) {
  const std::string_view fitting = out.beginPiece(bytes);
  if (fitting.empty()) co_return true;
  if (!co_await writeAll(out.bytes())) co_return false;
  if (!co_await writeAll(fitting)) co_return false;
  out.endPiece();
  co_return true;
}

// Sends a long region straight from the file where that gains, else reads it a chunk at a time,
// each chunk sent from where it was read.
asio::awaitable<bool> Connection::writeRegion(Outbox& out, const FileRegion& region) {
  if (canSendFromFile() && !out.framesBytes() && region.length <= largestSentFromFile) {
    co_return co_await sendRegion(out, region);
  }
  char* buffer = scratch();
  std::int64_t offset = region.offset;
  std::int64_t remaining = std::min(region.length, out.left());
  while (remaining > 0) {
    auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, streamChunk));
    auto read = region.file->readAt(offset, buffer, want);
    if (!read || *read == 0) {
      // A file that ends early: the peer must see the answer cut short.
      co_await writeAll(out.bytes());
      co_return false;
    }
    const std::string_view data(buffer, *read);
    if (!co_await writeFromScratch(out.bytes(), out.beginPiece(data))) co_return false;
    out.endPiece();
    offset += static_cast<std::int64_t>(*read);
    remaining -= static_cast<std::int64_t>(*read);
  }
  co_return true;
}

// Sends what `out` holds, then the region straight from the file.
asio::awaitable<bool> Connection::sendRegion(Outbox& out, const FileRegion& region) {
  if (!out.bytes().empty()) {
    if (!co_await writeAll(out.bytes(), true)) co_return false;
    out.bytes().clear();
  }
  std::int64_t offset = region.offset;
  std::int64_t remaining = std::min(region.length, out.left());
  while (remaining > 0) {
    asio::error_code error;
    const std::size_t sent =
        sendFromFile(static_cast<std::intptr_t>(socket_.native_handle()), *region.file, offset,
                     static_cast<std::size_t>(remaining), error);
    if (error == asio::error::would_block) {
      co_await socket_.async_wait(asio::socket_base::wait_write,
                                  asio::redirect_error(use_awaitable, error));
      if (error) co_return false;
      continue;
    }
    // A file that ends early: the peer must see the answer cut short.
    if (error || sent == 0) co_return false;
    out.sentPast(static_cast<std::int64_t>(sent));
    offset += static_cast<std::int64_t>(sent);
    remaining -= static_cast<std::int64_t>(sent);
  }
  co_return true;
}

}  // namespace http::net
