// The part of the tray facility that needs no window system: items and identifiers, the order of
// menu entries, click delivery, the once-only quit and the once-only exit callback.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/tray.h"

namespace shell {

class TrayCore {
 public:
  // Items and separators draw from one counter, so identifiers follow the order of adding.
  std::uint32_t nextId();
  TrayItem& addItem();
  TrayItem* findItem(std::uint32_t id);

  // Runs `insert` with the position that `id` takes among the entries placed so far, and records
  // the entry when it reports success. Placements are serialised, so positions never go stale.
  bool placeEntry(std::uint32_t id, const std::function<bool(std::size_t position)>& insert);

  // Blocks until one of `items` is clicked while this call waits; returns its place in `items`.
  std::size_t waitForClick(std::span<TrayItem* const> items);
  // Hands the click to a task waiting on that item right now, without waiting; false when none
  // does. Only an identifier that names no item is logged.
  bool offerClick(std::uint32_t id);
  std::size_t waiterCount();

  void setExitCallback(std::function<void()> onExit);
  // The first caller runs the exit callback; every later one, on any thread, does nothing.
  void runExitOnce();
  // Returns once no exit callback is running (none began, or it has finished), or when `bound` has
  // passed; false when it is still running then.
  bool awaitExit(std::chrono::milliseconds bound);
  // The first caller runs `sequence`; racing callers return once it has finished; later ones at
  // once.
  void quitOnce(const std::function<void()>& sequence);

 private:
  struct Waiter {
    std::span<TrayItem* const> items;
    std::optional<std::size_t> clicked = std::nullopt;  // the place in `items`
  };

  std::atomic<std::uint32_t> nextId_{1};

  // A plain mutex: the mingw-w64 threads library's reader-writer lock races on its first use from
  // several threads at once and can crash the program.
  std::mutex itemsMutex_;
  std::deque<TrayItem> items_;

  std::mutex entriesMutex_;
  std::vector<std::uint32_t> entries_;

  std::mutex waitersMutex_;
  std::condition_variable clicked_;
  std::list<Waiter*> waiters_;

  enum class ExitState { notRun, running, finished };

  // Both the callback and its state under exitMutex_: a serving task that fails in the first
  // moments may quit while the loop is still handing the callback over.
  std::function<void()> onExit_;
  std::mutex exitMutex_;
  std::condition_variable exitFinished_;
  ExitState exitState_ = ExitState::notRun;
  std::once_flag quit_;
};

// The program's one tray.
TrayCore& trayCore();

// The facility's log: one line on standard error.
void logTray(std::string_view message);

// How long the end of runTray and of the session waits for an exit callback running elsewhere.
inline constexpr std::chrono::seconds trayExitBound{5};

// Waits, up to trayExitBound, for an exit callback still running in another task, so that the
// process does not end while it closes the server; a callback that outlasts the bound is logged.
void awaitTrayExit();

// Starts `task` on a thread of its own and lets it go; a thread that cannot be had is only logged.
void startTrayTask(std::function<void()> task);

}  // namespace shell
