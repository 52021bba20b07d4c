#include "shell/tray_timers_posix.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  Clock::time_point due;
  std::function<void()> callback;
};

std::vector<Timer>& timers() {
  static std::vector<Timer> waiting;
  return waiting;
}

}  // namespace

void runLater(std::chrono::milliseconds delay, std::function<void()> callback) {
  timers().push_back({Clock::now() + delay, std::move(callback)});
}

int runDueTimers() {
  for (;;) {
    auto& waiting = timers();
    if (waiting.empty()) return -1;
    const auto next =
        std::min_element(waiting.begin(), waiting.end(),
                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
    const auto left = next->due - Clock::now();
    if (left > Clock::duration::zero()) {
      // Rounded up, so that the loop never wakes just before the time and spins.
      return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    // Taken out first: the callback may add timers, which moves the others.
    std::function<void()> callback = std::move(next->callback);
    waiting.erase(next);
    callback();
  }
}

void dropTimers() { timers().clear(); }

}  // namespace shell
