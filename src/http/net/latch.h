// Lets a closing thread wait for work posted to the serving threads. Not std::latch: the mingw-w64
// C++ library's wait checks the count outside the lock that its wake-up does not take, so a
// count-down that lands in between is lost and the closing thread waits for ever.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace http::net {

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

}  // namespace http::net
