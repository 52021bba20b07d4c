// Whether the desktop shows the program's icon, and the standing notification where it does not: a
// few seconds without a watcher that took the icon (at start, or after it lost the icon) bring the
// notification, which goes when a watcher takes the icon and comes again when a second start asks
// while there is no icon. Everything here runs on the tray loop's thread.
#pragma once

#include <systemd/sd-bus.h>

namespace shell {

// For a freshly published item, which no watcher has taken yet; a negative error number when the
// bus refuses to carry the notification's answers.
int startPresence(sd_bus* bus);

void iconTaken(sd_bus* bus);
void iconLost(sd_bus* bus);

// A second start: the notification again where there is no icon.
void showAgain(sd_bus* bus);

// The program ends: the notification goes.
void endPresence(sd_bus* bus);

}  // namespace shell
