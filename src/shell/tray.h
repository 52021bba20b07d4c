// The notification-area facility: a loop on the calling thread, an icon with a tooltip, and a menu
// whose items offer clicks to whoever waits on them. Every operation is safe from any thread while
// the loop runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace shell {

// Owned by the facility for the life of the program; callers keep references.
struct TrayItem {
  std::uint32_t id = 0;
};

// Call first in main, before any other thread starts, so that every thread inherits it: on Linux it
// blocks SIGINT, SIGTERM and SIGHUP, which the loop then takes as a close request from outside.
// Nothing to do on Windows, where close requests arrive as window messages.
void prepareTraySignals();

// Runs the loop on the calling thread until it ends. `onReady` runs once in a task of its own after
// the icon is in place; `onExit` runs exactly once, on the first of quit, the window's destruction
// and the end of the session. On Windows a request to close the program for an installer ends the
// loop as a quit does; the end of the session does not, as the system then ends the process. Before
// returning, and before the session's end is answered, an `onExit` still running in another task is
// waited for, up to a few seconds.
void runTray(std::function<void()> onReady, std::function<void()> onExit);

void setTrayIcon(std::span<const unsigned char> ico);
void setTrayTooltip(const std::string& text);
// No menu shows a tooltip for an entry, so `tooltip` is not kept.
TrayItem& addTrayItem(const std::string& title, const std::string& tooltip);
void disableTrayItem(TrayItem& item);
void addTraySeparator();

// The items that a desktop without a notification area offers another way (on Linux, as the
// actions of a notification); the first is also what a click on that notification does. Windows
// always has the area.
void setTrayMainItems(std::span<TrayItem* const> items);

// Blocks until one of `items` is clicked while this call waits, and returns its place in `items`.
// Clicks that come while nobody waits are lost.
std::size_t waitForTrayClick(std::span<TrayItem* const> items);

// Once-only: the first call runs the quit sequence; calls racing with it wait for it; later ones do
// nothing.
void quitTray();

}  // namespace shell
