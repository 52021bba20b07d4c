// A single-use count-down latch that waits on a condition variable under its mutex. std::latch
// waits through atomic wait, which the Windows toolchain's library (GCC 12, no futex there)
// implements with a lost wake-up: a count_down between its check and its sleep is missed and the
// wait never ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace platform {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void count_down() {
    std::scoped_lock lock(mutex_);
    if (--count_ == 0) reached_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    reached_.wait(lock, [this] { return count_ <= 0; });
  }
  void arrive_and_wait() {
    count_down();
    wait();
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::ptrdiff_t count_;
};

}  // namespace platform
