#include "http/net/connection.h"

#include <algorithm>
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
#include "http/sniff_read.h"
#include "platform/ascii.h"

namespace http::net {
namespace {

using asio::use_awaitable;

// The most of an unread request body that is dropped to keep the connection.
constexpr std::int64_t maxDroppedBody = 262144;
constexpr std::size_t firstRead = 4096;
constexpr std::size_t fileChunk = 65536;
// A file region longer than a small body and up to largestSentFromFile goes from the file to the
// socket in the kernel, where it can. A small one is copied behind the head so that both leave in
// one write; a longer one streams through the scratch buffer, as sending a 64 MiB file from the
// file measured no faster on loopback.
constexpr std::int64_t smallRegion = static_cast<std::int64_t>(largestMeasuredBody);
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
  thread_local std::unique_ptr<char[]> buffer(new char[fileChunk]);
  return buffer.get();
}

std::string chunkSizeLine(std::size_t size) {
  char line[24];
  int n = std::snprintf(line, sizeof line, "%zx\r\n", size);
  return std::string(line, static_cast<std::size_t>(n));
}

}  // namespace

// Collects the bytes of one answer and frames body pieces for the chosen mode.
class Outbox {
 public:
  Outbox(std::string head, const AnswerPlan& plan)
      : out_(std::move(head)),
        chunked_(plan.mode == BodyMode::chunked),
        left_(plan.mode == BodyMode::exact ? plan.length.length : INT64_MAX) {}

  // Adds what still fits of `data` within a declared length.
  void piece(std::string_view data) {
    data = beginPiece(data);
    out_ += data;
    if (!data.empty() && chunked_) out_ += "\r\n";
  }
  // Frames what still fits of `data` to be written on its own right after bytes(), and returns
  // it; once both are written, endPiece() leaves in bytes() only what follows it.
  std::string_view beginPiece(std::string_view data) {
    data =
        data.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(left_, std::ssize(data))));
    left_ -= std::ssize(data);
    if (!data.empty() && chunked_) out_ += chunkSizeLine(data.size());
    return data;
  }
  void endPiece() {
    out_.clear();
    if (chunked_) out_ += "\r\n";
  }
  void finish() {
    if (chunked_) out_ += "0\r\n\r\n";
  }
  // Counts bytes that went out without passing through here.
  void sentPast(std::int64_t count) { left_ -= count; }
  // Chunked bytes need their framing, so all of them pass through here.
  bool framesBytes() const { return chunked_; }
  std::int64_t left() const { return left_; }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
  bool chunked_;
  std::int64_t left_;
};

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

// The coroutines that serve a request live only while it is served; the wait between requests is
// a plain handler that holds the connection alone.
void Connection::waitForRequest() {
  if (closed_) return end();
  auto ready = [self = shared_from_this()](const asio::error_code& error) {
    if (error || self->closed_) return self->end();
    asio::co_spawn(self->executor(), self->serveArrived(),
                   [self](const std::exception_ptr&, bool open) {
                     if (open) return self->waitForRequest();
                     self->end();
                   });
  };
  socket_.async_wait(asio::socket_base::wait_read,
                     asio::bind_allocator(InRoom<void, waitRoom>(waitMemory_), std::move(ready)));
}

void Connection::end() {
  close();
  set_.remove(*this);
}

// Serves the requests that have arrived; true when the connection stays open with nothing left to
// answer.
asio::awaitable<bool> Connection::serveArrived() {
  try {
    do {
      if (!co_await serveOne()) co_return false;
    } while (!closed_ && !in_.empty());
    co_return !closed_;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "http: connection from %s failed: %s\n", peer_.c_str(), failure.what());
  }
  co_return false;
}

asio::awaitable<bool> Connection::readMore() {
  const std::size_t chunk = std::clamp(in_.size(), firstRead, fileChunk);
  for (;;) {
    asio::error_code error;
    const std::size_t n = socket_.read_some(asio::buffer(scratch(), chunk), error);
    if (!error) {
      in_.append(scratch(), n);
      co_return true;
    }
    if (error != asio::error::would_block) co_return false;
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

// The length of the head at the front of in_, or nothing when the connection is to end.
asio::awaitable<std::optional<std::size_t>> Connection::readHead() {
  std::size_t resume = 0;
  for (;;) {
    HeadScan scan = scanHead(in_, resume);
    if (scan.skip > 0) {
      in_.erase(0, scan.skip);
      resume = 0;
      continue;
    }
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
  RequestHead head;
  HeadError error = parseHead(std::string_view(in_).substr(0, *headLength), head);
  if (error != HeadError::none) {
    co_await writeAll(fixedErrorAnswer(error));
    co_return false;
  }
  Request request = toRequest(head, peer_);
  BodyDecoder body(head.body);
  Exchange exchange = exchangeFor(request);
  exchange.mustClose = head.framingSuspect;
  head = RequestHead();
  in_.erase(0, *headLength);

  Answer result;
  std::string_view expect = trimBlanks(request.header("Expect"));
  if (!expect.empty() && !platform::equalsIgnoreCase(expect, "100-continue")) {
    result.status = 417;
    result.fields.set("Connection", "close");
  } else {
    // The body is never asked for, so the peer may still be holding it back.
    if (!expect.empty() && exchange.version.atLeast11() && !body.done()) exchange.mustClose = true;
    if (!callHandler(result, request)) co_return false;
    if (result.makeElsewhere && !co_await awaitMadeElsewhere(result)) co_return false;
  }
  co_return co_await answer(result, exchange, body);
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
  const std::string type = plan.sniff ? sniffedContentType(answer.body) : std::string();
  std::string head = renderHead(answer, exchange, plan, currentHttpDate(), type);
  bool complete = co_await writeBody(plan, answer.body, std::move(head));
  if (complete && !plan.connection.close) {
    if (in_.empty()) std::string().swap(in_);
    co_return true;
  }
  if (complete && linger) co_await lingerAndClose();
  co_return false;
}

asio::awaitable<bool> Connection::writeBody(const AnswerPlan& plan, const Body& body,
                                            std::string head) {
  Outbox out(std::move(head), plan);
  if (plan.mode != BodyMode::none) {
    for (const BodySegment& segment : body.segments()) {
      if (const auto* bytes = std::get_if<std::string>(&segment)) {
        out.piece(*bytes);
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

// Writes bytes that other answers share from where they lie: a connection whose peer does not read
// holds no copy of them. Small ones go with the head in one write.
asio::awaitable<bool> Connection::writeShared(Outbox& out, std::string_view bytes) {
  if (bytes.size() <= fileChunk) {
    out.piece(bytes);
    co_return true;
  }
  const std::string_view fitting = out.beginPiece(bytes);
  if (fitting.empty()) co_return true;
  if (!co_await writeAll(out.bytes()) || !co_await writeAll(fitting)) co_return false;
  out.endPiece();
  co_return true;
}

// Sends the region straight from the file where that gains, else streams it through `out` one
// file chunk at a time.
asio::awaitable<bool> Connection::writeRegion(Outbox& out, const FileRegion& region) {
  if (canSendFromFile() && !out.framesBytes() && region.length > smallRegion &&
      region.length <= largestSentFromFile) {
    co_return co_await sendRegion(out, region);
  }
  char* buffer = scratch();
  std::int64_t offset = region.offset;
  std::int64_t remaining = std::min(region.length, out.left());
  while (remaining > 0) {
    auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, fileChunk));
    auto read = region.file->readAt(offset, buffer, want);
    if (!read || *read == 0) {
      // A file that ends early: the peer must see the answer cut short.
      co_await writeAll(out.bytes());
      co_return false;
    }
    out.piece(std::string_view(buffer, *read));
    offset += static_cast<std::int64_t>(*read);
    remaining -= static_cast<std::int64_t>(*read);
    if (out.bytes().size() >= fileChunk) {
      if (!co_await writeAll(out.bytes())) co_return false;
      out.bytes().clear();
    }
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
