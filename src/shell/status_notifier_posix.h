// The tray's icon on the session bus, as org.kde.StatusNotifierItem has it: picture, tooltip and
// menu of trayFace(), handed to the panel's watcher now and again whenever a watcher appears, and
// again while the watcher does not list it. Whether a watcher holds it goes to icon_presence.
#pragma once

#include <systemd/sd-bus.h>

#include "shell/tray_face_posix.h"

namespace shell {

// Serves the item and its menu on `bus`, takes a name of its own and registers it with the watcher
// (a missing watcher is only logged). A negative error number when the bus refuses.
int publishItem(sd_bus* bus);

// NewIcon and NewToolTip for what changed.
void announceItemChanges(sd_bus* bus, const FaceChanges& changes);

}  // namespace shell
