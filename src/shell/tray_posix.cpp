// The notification-area icon on Linux: a StatusNotifierItem with its menu on the session bus. The
// loop owns the bus connection and is the only thread that touches it; the tray operations change
// trayFace() from any task and wake the loop, which announces each change. Without a session bus
// the program still serves: the loop then only waits for a quit, from Exit or from a close signal
// (SIGINT, SIGTERM, SIGHUP). A session bus that never answers delays neither serving nor the end by
// more than a moment.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "platform/system_error.h"
#include "platform/utf.h"
#include "shell/dbus_menu_posix.h"
#include "shell/icon_presence_posix.h"
#include "shell/message_posix.h"
#include "shell/program_bus_posix.h"
#include "shell/status_notifier_posix.h"
#include "shell/tray.h"
#include "shell/tray_core.h"
#include "shell/tray_face_posix.h"
#include "shell/tray_timers_posix.h"

namespace shell {
namespace {

struct PosixLoop {
  std::mutex mutex;
  std::condition_variable changed;
  bool ending = false;
  bool onBus = false;  // the item is published: a quit waits until it has left the bus
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // -1 when none could be made
  int wakeFailure = wake < 0 ? errno : 0;
};

// Without a wake-up descriptor the loop looks for a quit this often.
constexpr int unwokenPollMillis = 100;
// How long the end waits for what is still to be written to the session bus.
constexpr auto leavingBusTime = std::chrono::milliseconds(500);

PosixLoop& loop() {
  static PosixLoop instance;
  return instance;
}

void wakeLoop() {
  const std::uint64_t one = 1;
  if (loop().wake >= 0 && write(loop().wake, &one, sizeof(one)) < 0 && errno != EAGAIN) {
    logTray("cannot wake the tray loop: " + platform::systemErrorText(errno));
  }
}

// Records a change of the face and lets the loop announce it.
template <class Change>
void changeFace(Change change) {
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    change(face);
  }
  wakeLoop();
}

sigset_t closeSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void endLoop() {
  {
    std::scoped_lock lock(loop().mutex);
    loop().ending = true;
  }
  wakeLoop();
}

bool ending() {
  std::scoped_lock lock(loop().mutex);
  return loop().ending;
}

void setOnBus(bool onBus) {
  {
    std::scoped_lock lock(loop().mutex);
    loop().onBus = onBus;
  }
  loop().changed.notify_all();
}

// The signals stay blocked in every thread, so they wait here instead of ending the process.
void awaitCloseSignal() {
  const sigset_t set = closeSignals();
  int received = 0;
  if (const int failure = sigwait(&set, &received); failure != 0) {
    logTray("cannot wait for close signals: " + platform::systemErrorText(failure));
    return;
  }
  quitTray();
}

sd_bus* connectItem() {
  sd_bus* bus = nullptr;
  if (const int opened = sd_bus_open_user(&bus); opened < 0) {
    logTray("no session bus (" + platform::systemErrorText(-opened) + "); serving without an icon");
    return nullptr;
  }
  int published = startPresence(bus);
  if (published >= 0) published = publishItem(bus);
  if (published >= 0) published = serveProgramBus(bus);
  if (published < 0) {
    logTray("cannot show the icon on the session bus (" + platform::systemErrorText(-published) +
            "); serving without it");
    dropTimers();
    sd_bus_close_unref(bus);
    return nullptr;
  }
  setOnBus(true);
  return bus;
}

// Written out and nothing more to write (sd-bus asks to write only while it holds some).
bool flushed(sd_bus* bus) {
  const int events = sd_bus_get_events(bus);
  return events < 0 || (sd_bus_is_ready(bus) > 0 && (events & POLLOUT) == 0);
}

// What is still queued goes out if the bus takes it within a moment; a frozen bus keeps the rest.
void flushBriefly(sd_bus* bus) {
  const auto deadline = std::chrono::steady_clock::now() + leavingBusTime;
  while (!flushed(bus)) {
    if (sd_bus_process(bus, nullptr) < 0) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd watched{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0};
    if (poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
  }
}

void leaveBus(sd_bus* bus) {
  dropTimers();
  if (bus != nullptr) {
    flushBriefly(bus);
    sd_bus_close_unref(bus);
  }
  setOnBus(false);
}

void announceChanges(sd_bus* bus) {
  FaceChanges changes;
  std::uint32_t revision = 0;
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    std::swap(changes, face.changes);
    revision = face.revision;
  }
  announceItemChanges(bus, changes);
  announceMenuChanges(bus, changes, revision);
}

// The earlier of two poll timeouts, where -1 waits for ever.
int earlier(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

int pollTimeout(sd_bus* bus) {
  std::uint64_t until = 0;
  if (sd_bus_get_timeout(bus, &until) < 0 || until == std::numeric_limits<std::uint64_t>::max()) {
    return -1;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowMicros = std::uint64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  if (until <= nowMicros) return 0;
  return static_cast<int>(std::min<std::uint64_t>((until - nowMicros + 999) / 1000, 60000));
}

// Handles what is due on the bus; false when the connection is lost.
bool processBus(sd_bus* bus) {
  announceChanges(bus);
  for (;;) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed == 0) return true;
    if (processed < 0) {
      logTray("lost the session bus (" + platform::systemErrorText(-processed) +
              "); serving without an icon");
      return false;
    }
  }
}

void serve(sd_bus* bus) {
  while (!ending()) {
    if (bus != nullptr && !processBus(bus)) {
      leaveBus(bus);
      bus = nullptr;
    }
    // Before the bus is asked what it waits for: what the timers send is among it.
    const int timers = bus != nullptr ? runDueTimers() : -1;
    pollfd watched[2] = {{loop().wake, POLLIN, 0}, {-1, 0, 0}};
    if (bus != nullptr) {
      watched[1] = {sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0};
    }
    int timeout = bus != nullptr ? earlier(pollTimeout(bus), timers) : -1;
    if (loop().wake < 0 && (timeout < 0 || timeout > unwokenPollMillis))
      timeout = unwokenPollMillis;
    if (poll(watched, bus != nullptr ? 2 : 1, timeout) < 0 && errno != EINTR) {
      logTray("tray loop cannot wait: " + platform::systemErrorText(errno));
      break;
    }
    // Nothing to take (EAGAIN) when the bus, not a task, woke the loop.
    std::uint64_t wakes = 0;
    if (loop().wake >= 0 && read(loop().wake, &wakes, sizeof(wakes)) < 0 && errno != EAGAIN) {
      logTray("cannot take the tray loop's wake-ups: " + platform::systemErrorText(errno));
    }
  }
  if (bus != nullptr) endPresence(bus);
  leaveBus(bus);
}

// The caller holds the face's mutex.
void placeMenuEntry(TrayFace& face, MenuEntry entry) {
  const std::uint32_t id = entry.id;
  trayCore().placeEntry(id, [&](std::size_t position) {
    face.entries.insert(face.entries.begin() + static_cast<std::ptrdiff_t>(position),
                        std::move(entry));
    return true;
  });
  ++face.revision;
  face.changes.layout = true;
}

bool showable(const std::string& text) {
  return text.find('\0') == std::string::npos && platform::isValidUtf8(text);
}

}  // namespace

TrayFace& trayFace() {
  static TrayFace instance;
  return instance;
}

void prepareTraySignals() {
  const sigset_t set = closeSignals();
  if (const int failure = pthread_sigmask(SIG_BLOCK, &set, nullptr); failure != 0) {
    logTray("cannot block close signals: " + platform::systemErrorText(failure));
  }
}

void runTray(std::function<void()> onReady, std::function<void()> onExit) {
  trayCore().setExitCallback(std::move(onExit));
  if (loop().wake < 0) {
    logTray("cannot make the tray loop's wake-up (" +
            platform::systemErrorText(loop().wakeFailure) +
            "); it looks for changes and a quit ten times a second");
  }
  startTrayTask(awaitCloseSignal);
  // A quit before the loop started has nothing to take off the bus.
  sd_bus* bus = ending() ? nullptr : connectItem();
  startTrayTask(std::move(onReady));
  serve(bus);
  // A quit may have run the callback already, or may still be running it.
  trayCore().runExitOnce();
  awaitTrayExit();
  closeDialogs();
}

void setTrayIcon(std::span<const unsigned char> ico) {
  auto pictures = iconPixmaps(ico);
  if (!pictures) {
    logTray(pictures.error().text);
    return;
  }
  changeFace([&](TrayFace& face) {
    face.pictures = std::move(*pictures);
    face.changes.picture = true;
  });
}

void setTrayTooltip(const std::string& text) {
  if (!showable(text)) {
    logTray("tooltip holds a zero character or is not UTF-8; the previous one stays");
    return;
  }
  changeFace([&](TrayFace& face) {
    face.tooltip = text;
    face.changes.tooltip = true;
  });
}

TrayItem& addTrayItem(const std::string& title, const std::string&) {
  TrayItem& item = trayCore().addItem();
  if (!showable(title)) {
    logTray("menu title holds a zero character or is not UTF-8; entry " + std::to_string(item.id) +
            " left out");
    return item;
  }
  changeFace([&](TrayFace& face) { placeMenuEntry(face, MenuEntry{item.id, false, title, true}); });
  return item;
}

void disableTrayItem(TrayItem& item) {
  changeFace([&](TrayFace& face) {
    const auto entry = std::find_if(face.entries.begin(), face.entries.end(),
                                    [&item](const MenuEntry& each) { return each.id == item.id; });
    if (entry == face.entries.end()) return;
    entry->enabled = false;
    face.changes.disabled.push_back(item.id);
  });
}

void setTrayMainItems(std::span<TrayItem* const> items) {
  changeFace([&](TrayFace& face) {
    face.mainItems.clear();
    for (const TrayItem* item : items) face.mainItems.push_back(item->id);
  });
}

void addTraySeparator() {
  const std::uint32_t id = trayCore().nextId();
  changeFace([&](TrayFace& face) { placeMenuEntry(face, MenuEntry{id, true, "", true}); });
}

void quitTray() {
  trayCore().quitOnce([] {
    endLoop();
    {
      std::unique_lock lock(loop().mutex);
      loop().changed.wait(lock, [] { return !loop().onBus; });
    }
    trayCore().runExitOnce();
  });
}

}  // namespace shell
