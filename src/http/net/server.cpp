#include "http/server.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/net/accept_errors.h"
#include "http/net/connection_set.h"
#include "platform/latch.h"

namespace http {
namespace {

constexpr std::chrono::milliseconds firstPause{5};
constexpr std::chrono::milliseconds longestPause{1000};

platform::Error closedError() { return {"server closed", platform::ErrorKind::closed}; }

unsigned workerCount() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u); }

}  // namespace

// One event loop per thread: a connection stays on the serving thread it was handed to, so its
// steps never contend for a lock or wake another thread, and its memory is freed where it was
// taken.
struct Loop {
  // A socket object makes the loop open its event queue now, so that accepting later never needs a
  // descriptor beyond the connection's own.
  Loop() { asio::ip::tcp::socket opensEventQueue(io); }

  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  // After the loop, so that the connections still waiting go before it.
  net::ServingTurn turn;
  std::thread thread;
};

struct Server::State {
  explicit State(Handler h) : handler(std::move(h)), loops(workerCount()) {}
  template <typename Visit>
  void forEachLoop(Visit visit) {
    visit(accepting);
    for (Loop& loop : loops) visit(loop);
  }

  asio::awaitable<void> acceptLoop();
  platform::Error acceptError(const asio::error_code& error) const {
    return platform::Error{"accept tcp " + localAddress + ": " + net::socketErrorText(error)};
  }

  // Accepts what the listener has queued, handing the connections to the loops in turn; an error
  // that stopped it, or none once the queue is empty.
  asio::error_code acceptQueued();
  // Hands a connection to the next loop in turn.
  void adoptNext(net::Socket socket);
  // Closes the listener on the accepting thread, the only one that touches it, and returns once
  // that is done: with the error of closing it, if any.
  std::optional<platform::Error> closeListener();
  asio::io_context& acceptLoopContext() { return accepting.io; }
  bool onAcceptingThread() { return accepting.io.get_executor().running_in_this_thread(); }
  bool onServingThread() {
    bool inside = false;
    forEachLoop(
        [&](Loop& loop) { inside = inside || loop.io.get_executor().running_in_this_thread(); });
    return inside;
  }

  Handler handler;
  // Declared before the loops so that it outlives them: destroying a loop destroys the handlers
  // still pending on it, and the connections they hold take themselves out of this set as they go.
  net::ConnectionSet connections{handler, worker};
  // Accepting has a thread of its own: a loop busy with its connections would take new ones only
  // between rounds of them, and a fresh client would wait behind every connection queued before it.
  Loop accepting;
  std::vector<Loop> loops;
  // After the loops, so that it goes first: a job it drops holds a connection of a loop.
  net::Worker worker;
  std::size_t next = 0;  // touched only by the accept loop
  std::atomic<bool> closing{false};

  std::mutex mutex;
  std::condition_variable changed;
  bool served = false;
  bool looping = false;
  std::optional<platform::Error> failure;

  // Touched only on the accepting loop once serving began.
  std::optional<asio::ip::tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> pause;
  std::string localAddress;
};

// Each accepted connection is followed by accepts until the listener's queue is empty, so that a
// storm of connections leaves the queue as fast as it fills and no client waits for room in it.
asio::awaitable<void> Server::State::acceptLoop() {
  std::chrono::milliseconds delay{0};
  std::optional<platform::Error> result;
  try {
    while (!closing) {
      asio::error_code error;
      net::Socket socket = co_await acceptor->async_accept(
          loops[next].io.get_executor(), asio::redirect_error(asio::use_awaitable, error));
      if (!error && !closing) {
        adoptNext(std::move(socket));
        delay = std::chrono::milliseconds{0};
        error = acceptQueued();
      }
      if (closing) break;
      if (!error) continue;
      if (!net::isTemporaryAcceptError(error)) {
        result = acceptError(error);
        break;
      }
      delay = delay.count() == 0 ? firstPause : std::min(delay * 2, longestPause);
      std::fprintf(stderr, "http: accept tcp %s: %s; retrying in %lldms\n", localAddress.c_str(),
                   net::socketErrorText(error).c_str(), static_cast<long long>(delay.count()));
      pause->expires_after(delay);
      co_await pause->async_wait(asio::redirect_error(asio::use_awaitable, error));
    }
  } catch (const std::exception& thrown) {
    result = platform::Error{std::string("accept tcp ") + localAddress + ": " + thrown.what()};
  }
  if (result) {
    asio::error_code ignored;
    acceptor->close(ignored);
  }
  std::lock_guard lock(mutex);
  failure = std::move(result);
  looping = false;
  changed.notify_all();
}

asio::error_code Server::State::acceptQueued() {
  for (;;) {
    asio::error_code error;
    net::Socket socket(loops[next].io);
    acceptor->accept(socket, error);
    if (error == asio::error::would_block || error == asio::error::try_again) return {};
    if (error || closing) return error;
    adoptNext(std::move(socket));
  }
}

void Server::State::adoptNext(net::Socket socket) {
  connections.adopt(std::move(socket), loops[next].turn, closing);
  next = (next + 1) % loops.size();
}

std::optional<platform::Error> Server::State::closeListener() {
  std::optional<platform::Error> listenerError;
  auto close = [&] {
    asio::error_code error;
    acceptor->close(error);
    if (error) {
      listenerError =
          platform::Error{"close tcp " + localAddress + ": " + net::socketErrorText(error)};
    }
    pause->cancel();
  };
  if (onAcceptingThread()) {
    close();
    return listenerError;
  }
  platform::Latch closed(1);
  asio::post(acceptLoopContext(), [&] {
    close();
    closed.count_down();
  });
  closed.wait();
  return listenerError;
}

Server::Server(Handler handler) : state_(std::make_unique<State>(std::move(handler))) {}

Server::~Server() {
  (void)close();
  state_->forEachLoop([](Loop& loop) {
    loop.work.reset();
    loop.io.stop();
  });
  state_->forEachLoop([](Loop& loop) {
    if (loop.thread.joinable()) loop.thread.join();
  });
}

platform::Result<void> Server::serve(platform::Listener listener) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.closing || s.served) return closedError();
    s.served = true;
    asio::error_code error;
    s.acceptor.emplace(s.acceptLoopContext());
    s.acceptor->assign(asio::ip::tcp::v4(), listener.release(), error);
    if (!error) s.acceptor->non_blocking(true, error);
    if (error) return platform::Error{"accept tcp: " + net::socketErrorText(error)};
    auto local = s.acceptor->local_endpoint(error);
    s.localAddress = local.address().to_string() + ":" + std::to_string(local.port());
    s.pause.emplace(s.acceptLoopContext());
    s.forEachLoop([](Loop& loop) { loop.thread = std::thread([&loop] { loop.io.run(); }); });
    s.looping = true;
    asio::co_spawn(s.acceptLoopContext(), s.acceptLoop(), asio::detached);
  }
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return !s.looping; });
  if (s.failure) return *s.failure;
  return closedError();
}

platform::Result<void> Server::close() {
  State& s = *state_;
  s.closing = true;
  bool listening = false;
  {
    std::lock_guard lock(s.mutex);
    listening = s.looping;
  }
  std::optional<platform::Error> failure;
  if (listening) failure = s.closeListener();
  // Only the accepting thread would wait for itself; a connection's thread may wait for it.
  if (!s.onAcceptingThread()) {
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return !s.looping; });
  }
  // On the server's own threads, waiting for their own turn would never end.
  s.connections.closeAll(!s.onServingThread());
  if (failure) return *failure;
  return {};
}

}  // namespace http
