#include "shell/running_copy.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "shell/program_bus_posix.h"

namespace shell {
namespace {

constexpr auto answerTime = std::chrono::milliseconds(500);

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};

int answered(sd_bus_message*, void* done, sd_bus_error*) {
  *static_cast<bool*>(done) = true;
  return 0;
}

}  // namespace

// Nothing here waits longer than answerTime, whatever the bus does: connecting, the call and its
// answer all go through the one bounded loop.
void showRunningCopy() {
  sd_bus* opened = nullptr;
  if (sd_bus_open_user(&opened) < 0) return;
  const std::unique_ptr<sd_bus, BusUnref> bus(opened);
  bool done = false;
  if (sd_bus_call_method_async(bus.get(), nullptr, programBusName, programPath, programInterface,
                               "Show", answered, &done, "") < 0) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + answerTime;
  while (!done) {
    const int processed = sd_bus_process(bus.get(), nullptr);
    if (processed < 0) return;
    if (processed > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd watched{sd_bus_get_fd(bus.get()), static_cast<short>(sd_bus_get_events(bus.get())), 0};
    if (poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
  }
}

}  // namespace shell
