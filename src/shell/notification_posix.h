// The program's standing notification, over org.freedesktop.Notifications, for a desktop that shows
// no icon of it: the tooltip's title and address, the icon's picture, and the menu's main items as
// its actions, which offer their clicks as the menu does. It stays in the server's list where the
// server keeps notifications. Everything here runs on the tray loop's thread.
#pragma once

#include <systemd/sd-bus.h>

namespace shell {

// Listens for the server's answers on `bus`; a negative error number when the bus refuses.
int watchNotifications(sd_bus* bus);

// Shows the notification, or shows it again in place of the one shown before.
void showNotification(sd_bus* bus);

// Takes it away, also one still being asked for.
void withdrawNotification(sd_bus* bus);

}  // namespace shell
