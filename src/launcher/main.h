// Start-up: web folder, addresses, single instance, listener, serving and browser tasks, tray loop.
#pragma once

namespace launcher {

// The whole life of the program on its first thread; returns the exit status.
int main();

}  // namespace launcher
