// What the Linux tray shows: shared by the tasks that call the tray operations, which change it,
// and the loop that serves it on the session bus, which reads it and announces the changes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "shell/icon_pixmaps.h"

namespace shell {

struct MenuEntry {
  std::uint32_t id = 0;
  bool separator = false;
  std::string title;
  bool enabled = true;
};

// What changed since the loop last announced it.
struct FaceChanges {
  bool picture = false;
  bool tooltip = false;
  bool layout = false;
  std::vector<std::uint32_t> disabled;
};

struct TrayFace {
  std::mutex mutex;  // guards everything below
  std::vector<IconPixmap> pictures;
  std::string tooltip;
  std::vector<MenuEntry> entries;        // in menu order
  std::vector<std::uint32_t> mainItems;  // offered where no icon shows, the first on a click
  std::uint32_t revision = 1;            // of the menu's layout
  FaceChanges changes;
};

TrayFace& trayFace();

}  // namespace shell
