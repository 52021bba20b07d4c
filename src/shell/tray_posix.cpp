// Linux has no notification area here yet: the icon and tooltip are only remembered, the items live
// in the core, and the loop waits for a quit or for a close request from outside (SIGINT, SIGTERM,
// SIGHUP).
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "shell/tray.h"
#include "shell/tray_core.h"

namespace shell {
namespace {

struct PosixTray {
  std::mutex mutex;
  std::condition_variable endRequested;
  bool ending = false;
  std::vector<unsigned char> icon;
  std::string tooltip;
};

PosixTray& tray() {
  static PosixTray instance;
  return instance;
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
    std::scoped_lock lock(tray().mutex);
    tray().ending = true;
  }
  tray().endRequested.notify_all();
}

// The signals stay blocked in every thread, so they wait here instead of ending the process.
void awaitCloseSignal() {
  const sigset_t set = closeSignals();
  int received = 0;
  if (const int failure = sigwait(&set, &received); failure != 0) {
    logTray("cannot wait for close signals: error " + std::to_string(failure));
    return;
  }
  quitTray();
}

}  // namespace

void prepareTraySignals() {
  const sigset_t set = closeSignals();
  if (const int failure = pthread_sigmask(SIG_BLOCK, &set, nullptr); failure != 0) {
    logTray("cannot block close signals: error " + std::to_string(failure));
  }
}

void runTray(std::function<void()> onReady, std::function<void()> onExit) {
  trayCore().setExitCallback(std::move(onExit));
  prepareTraySignals();
  startTrayTask(awaitCloseSignal);
  startTrayTask(std::move(onReady));
  {
    std::unique_lock lock(tray().mutex);
    tray().endRequested.wait(lock, [] { return tray().ending; });
  }
  // As when the window is destroyed elsewhere: a quit may have run the callback already, or may
  // still be running it.
  trayCore().runExitOnce();
  awaitTrayExit();
}

void setTrayIcon(std::span<const unsigned char> ico) {
  std::scoped_lock lock(tray().mutex);
  tray().icon.assign(ico.begin(), ico.end());
}

void setTrayTooltip(const std::string& text) {
  std::scoped_lock lock(tray().mutex);
  tray().tooltip = text;
}

TrayItem& addTrayItem(const std::string& title, const std::string& tooltip) {
  return trayCore().addItem(title, tooltip);
}

void disableTrayItem(TrayItem& item) { trayCore().disable(item); }

void addTraySeparator() { trayCore().nextId(); }

void quitTray() {
  trayCore().quitOnce([] {
    endLoop();
    trayCore().runExitOnce();
  });
}

}  // namespace shell
