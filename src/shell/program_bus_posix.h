// The running copy's own name on the session bus, and what other programs of the user may ask of
// it there: a second start to show it again, the desktop entry's Quit action to end it. Only the
// session bus, which only the user's own programs reach, carries these; never the web server,
// which any web page can reach.
#pragma once

#include <systemd/sd-bus.h>

namespace shell {

inline constexpr const char* programBusName = "example.ostrel.GMCounter";
inline constexpr const char* programPath = "/example/ostrel/GMCounter";
inline constexpr const char* programInterface = "example.ostrel.GMCounter";

// Takes the name and serves Show (the notification again where the desktop shows no icon) and Quit
// (as Exit in the menu) on `bus`; a negative error number when the bus refuses.
int serveProgramBus(sd_bus* bus);

}  // namespace shell
