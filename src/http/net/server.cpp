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
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/net/accept_errors.h"
#include "http/net/connection.h"

namespace http {
namespace {

constexpr const char* closedText = "server closed";
constexpr std::chrono::milliseconds firstPause{5};
constexpr std::chrono::milliseconds longestPause{1000};

// Lets the closing thread wait for work posted to the connections' and the acceptor's strands.
class Latch {
 public:
  explicit Latch(std::size_t count) : left_(count) {}
  void countDown() {
    std::lock_guard lock(mutex_);
    if (--left_ == 0) changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t left_;
};

unsigned workerCount() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u); }

}  // namespace

bool isServerClosed(const platform::Error& error) { return error.text == closedText; }

struct Server::State {
  explicit State(Handler h) : handler(std::move(h)), work(io.get_executor()) {}

  asio::awaitable<void> acceptLoop();
  void adopt(asio::ip::tcp::socket socket);
  asio::awaitable<void> runConnection(std::shared_ptr<net::Connection> connection,
                                      std::list<std::shared_ptr<net::Connection>>::iterator at);
  // `wait` is false on the server's own threads, which must not wait for their own turn.
  void closeConnections(bool wait);
  platform::Error acceptError(const asio::error_code& error) const {
    return platform::Error{"accept tcp " + localAddress + ": " + net::socketErrorText(error)};
  }

  Handler handler;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::strand<asio::io_context::executor_type> acceptStrand{asio::make_strand(io)};
  std::vector<std::thread> workers;
  std::atomic<bool> closing{false};

  std::mutex mutex;
  std::condition_variable changed;
  bool served = false;
  bool looping = false;
  std::optional<platform::Error> failure;
  std::list<std::shared_ptr<net::Connection>> connections;

  // Touched only on acceptStrand once serving began.
  std::optional<asio::ip::tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> pause;
  std::string localAddress;
};

asio::awaitable<void> Server::State::acceptLoop() {
  std::chrono::milliseconds delay{0};
  std::optional<platform::Error> result;
  try {
    while (!closing) {
      asio::ip::tcp::socket socket(asio::make_strand(io));
      asio::error_code error;
      co_await acceptor->async_accept(socket, asio::redirect_error(asio::use_awaitable, error));
      if (closing) break;
      if (!error) {
        delay = std::chrono::milliseconds{0};
        adopt(std::move(socket));
        continue;
      }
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
  } catch (const std::exception& failure) {
    result = platform::Error{std::string("accept tcp ") + localAddress + ": " + failure.what()};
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

void Server::State::adopt(asio::ip::tcp::socket socket) {
  auto connection = std::make_shared<net::Connection>(std::move(socket), handler);
  std::list<std::shared_ptr<net::Connection>>::iterator at;
  {
    std::lock_guard lock(mutex);
    if (closing) return;  // the socket closes with the connection object
    at = connections.insert(connections.end(), connection);
  }
  asio::co_spawn(connection->executor(), runConnection(connection, at), asio::detached);
}

asio::awaitable<void> Server::State::runConnection(
    std::shared_ptr<net::Connection> connection,
    std::list<std::shared_ptr<net::Connection>>::iterator at) {
  co_await connection->run();
  std::lock_guard lock(mutex);
  connections.erase(at);
}

void Server::State::closeConnections(bool wait) {
  std::vector<std::shared_ptr<net::Connection>> open;
  {
    std::lock_guard lock(mutex);
    open.assign(connections.begin(), connections.end());
  }
  auto latch = std::make_shared<Latch>(open.size());
  for (auto& connection : open) {
    asio::post(connection->executor(), [latch, connection] {
      connection->close();
      latch->countDown();
    });
  }
  if (wait) latch->wait();
}

Server::Server(Handler handler) : state_(std::make_unique<State>(std::move(handler))) {}

Server::~Server() {
  (void)close();
  state_->work.reset();
  state_->io.stop();
  for (std::thread& worker : state_->workers) worker.join();
  state_->connections.clear();
}

platform::Result<void> Server::serve(platform::Listener listener) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.closing || s.served) return platform::Error{closedText};
    s.served = true;
    asio::error_code error;
    s.acceptor.emplace(s.acceptStrand);
    s.acceptor->assign(asio::ip::tcp::v4(), listener.release(), error);
    if (error) return platform::Error{"accept tcp: " + net::socketErrorText(error)};
    auto local = s.acceptor->local_endpoint(error);
    s.localAddress = local.address().to_string() + ":" + std::to_string(local.port());
    s.pause.emplace(s.acceptStrand);
    for (unsigned i = 0; i < workerCount(); ++i) s.workers.emplace_back([&s] { s.io.run(); });
    s.looping = true;
    asio::co_spawn(s.acceptStrand, s.acceptLoop(), asio::detached);
  }
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return !s.looping; });
  if (s.failure) return *s.failure;
  return platform::Error{closedText};
}

platform::Result<void> Server::close() {
  State& s = *state_;
  s.closing = true;
  const bool inside = s.io.get_executor().running_in_this_thread();
  bool listening = false;
  {
    std::lock_guard lock(s.mutex);
    listening = s.looping;
  }
  auto failure = std::make_shared<std::optional<platform::Error>>();
  if (listening) {
    auto latch = std::make_shared<Latch>(1);
    asio::post(s.acceptStrand, [&s, latch, failure] {
      asio::error_code error;
      s.acceptor->close(error);
      if (error) {
        *failure =
            platform::Error{"close tcp " + s.localAddress + ": " + net::socketErrorText(error)};
      }
      s.pause->cancel();
      latch->countDown();
    });
    if (!inside) latch->wait();
  }
  if (!inside) {
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return !s.looping; });
  }
  s.closeConnections(!inside);
  if (*failure) return **failure;
  return {};
}

}  // namespace http
