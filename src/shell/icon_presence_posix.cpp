#include "shell/icon_presence_posix.h"

#include <chrono>
#include <cstdint>

#include "shell/notification_posix.h"
#include "shell/tray_timers_posix.h"

namespace shell {
namespace {

// A panel that starts with the session, or restarts, takes the icon within this.
constexpr auto waitForWatcher = std::chrono::seconds(3);

struct Presence {
  bool icon = false;
  std::uint64_t round = 0;  // of icon changes, so that a wait outlived by one does nothing
};

Presence& presence() {
  static Presence instance;
  return instance;
}

void awaitIcon(sd_bus* bus) {
  const std::uint64_t round = ++presence().round;
  runLater(waitForWatcher, [bus, round] {
    if (presence().round == round && !presence().icon) showNotification(bus);
  });
}

}  // namespace

int startPresence(sd_bus* bus) {
  presence().icon = false;
  awaitIcon(bus);
  return watchNotifications(bus);
}

void iconTaken(sd_bus* bus) {
  if (presence().icon) return;
  presence().icon = true;
  ++presence().round;
  withdrawNotification(bus);
}

void iconLost(sd_bus* bus) {
  if (!presence().icon) return;
  presence().icon = false;
  awaitIcon(bus);
}

void showAgain(sd_bus* bus) {
  if (!presence().icon) showNotification(bus);
}

void endPresence(sd_bus* bus) { withdrawNotification(bus); }

}  // namespace shell
