#include "shell/tray_core.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

namespace shell {
namespace {

// Where the item that `id` names sits in `items`, if it is one of them.
std::optional<std::size_t> placeOf(std::span<TrayItem* const> items, std::uint32_t id) {
  const auto found = std::find_if(items.begin(), items.end(),
                                  [id](const TrayItem* item) { return item->id == id; });
  if (found == items.end()) return std::nullopt;
  return static_cast<std::size_t>(found - items.begin());
}

}  // namespace

std::uint32_t TrayCore::nextId() { return nextId_.fetch_add(1); }

TrayItem& TrayCore::addItem() {
  const std::uint32_t id = nextId();
  std::scoped_lock lock(itemsMutex_);
  return items_.emplace_back(TrayItem{id});
}

TrayItem* TrayCore::findItem(std::uint32_t id) {
  std::scoped_lock lock(itemsMutex_);
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [id](const TrayItem& item) { return item.id == id; });
  return found == items_.end() ? nullptr : &*found;
}

bool TrayCore::placeEntry(std::uint32_t id,
                          const std::function<bool(std::size_t position)>& insert) {
  std::scoped_lock lock(entriesMutex_);
  const auto place = std::lower_bound(entries_.begin(), entries_.end(), id);
  if (!insert(static_cast<std::size_t>(place - entries_.begin()))) return false;
  entries_.insert(place, id);
  return true;
}

std::size_t TrayCore::waitForClick(std::span<TrayItem* const> items) {
  Waiter waiter{items};
  std::unique_lock lock(waitersMutex_);
  waiters_.push_back(&waiter);
  clicked_.wait(lock, [&waiter] { return waiter.clicked.has_value(); });
  return *waiter.clicked;
}

// One search: a waiter's list holds the items it waits on, and their places tell it what to do.
// The items are asked only when nobody takes the click, to tell a lost click from a stray one.
bool TrayCore::offerClick(std::uint32_t id) {
  {
    std::scoped_lock lock(waitersMutex_);
    for (auto waiting = waiters_.begin(); waiting != waiters_.end(); ++waiting) {
      const std::optional<std::size_t> place = placeOf((*waiting)->items, id);
      if (!place) continue;
      (*waiting)->clicked = place;
      waiters_.erase(waiting);
      clicked_.notify_all();
      return true;
    }
  }
  if (findItem(id) == nullptr) logTray("click on unknown menu identifier " + std::to_string(id));
  return false;
}

std::size_t TrayCore::waiterCount() {
  std::scoped_lock lock(waitersMutex_);
  return waiters_.size();
}

void TrayCore::setExitCallback(std::function<void()> onExit) {
  std::scoped_lock lock(exitMutex_);
  onExit_ = std::move(onExit);
}

void TrayCore::runExitOnce() {
  std::function<void()> onExit;
  {
    std::scoped_lock lock(exitMutex_);
    if (exitState_ != ExitState::notRun) return;
    exitState_ = ExitState::running;
    onExit = onExit_;
  }
  if (onExit) onExit();
  {
    std::scoped_lock lock(exitMutex_);
    exitState_ = ExitState::finished;
  }
  exitFinished_.notify_all();
}

bool TrayCore::awaitExit(std::chrono::milliseconds bound) {
  std::unique_lock lock(exitMutex_);
  return exitFinished_.wait_for(lock, bound, [this] { return exitState_ != ExitState::running; });
}

void TrayCore::quitOnce(const std::function<void()>& sequence) { std::call_once(quit_, sequence); }

TrayCore& trayCore() {
  static TrayCore core;
  return core;
}

void logTray(std::string_view message) {
  const std::string line = "tray: " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

void awaitTrayExit() {
  if (trayCore().awaitExit(trayExitBound)) return;
  logTray("the exit callback still runs after " + std::to_string(trayExitBound.count()) +
          " s; ending without it");
}

void startTrayTask(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error& error) {
    logTray(std::string("cannot start a task: ") + error.what());
  }
}

std::size_t waitForTrayClick(std::span<TrayItem* const> items) {
  return trayCore().waitForClick(items);
}

}  // namespace shell
