// A thread beside the serving loops for work that would hold a loop up, such as reading a big
// folder. It starts with its first job, so that a server that never needs it has no such thread.
#pragma once

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <mutex>
#include <optional>
#include <utility>

namespace http::net {

class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Waits for the job at hand; those not begun are dropped unrun.
  ~Worker() = default;

  // Runs `job` on the worker's thread after those given before it. Safe from any thread.
  template <typename Job>
  void run(Job&& job) {
    asio::post(pool(), std::forward<Job>(job));
  }

 private:
  asio::thread_pool& pool();

  std::once_flag started_;
  std::optional<asio::thread_pool> pool_;
};

}  // namespace http::net
