// The tray's menu on the session bus, as com.canonical.dbusmenu has it: the entries of trayFace()
// under one root, and clicks offered to the tray core as the Windows menu's commands are.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include "shell/tray_face_posix.h"

namespace shell {

inline constexpr const char* menuPath = "/MenuBar";

// Serves the menu object on `bus`; a negative error number when the bus refuses it.
int serveMenu(sd_bus* bus);

// LayoutUpdated for added entries, ItemsPropertiesUpdated for disabled ones.
void announceMenuChanges(sd_bus* bus, const FaceChanges& changes, std::uint32_t revision);

// Asks the hosts that show the menu to open it (ItemActivationRequested on the root).
void requestMenu(sd_bus* bus);

}  // namespace shell
