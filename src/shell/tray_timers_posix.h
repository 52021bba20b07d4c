// Deadlines the tray loop keeps beside the bus's own, for what the tray does on the bus a while
// later: each callback runs once, on the loop's thread, when its time has come. Only the loop's
// thread, and the bus callbacks it runs, use them.
#pragma once

#include <chrono>
#include <functional>

namespace shell {

void runLater(std::chrono::milliseconds delay, std::function<void()> callback);

// Runs the callbacks whose time has come, and those they add for a time already past; returns the
// milliseconds until the next one, or -1 when none waits.
int runDueTimers();

// Drops every callback still waiting: the bus they were for is gone.
void dropTimers();

}  // namespace shell
