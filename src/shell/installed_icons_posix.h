// The icon as the installed package places it in the hicolor theme, so that a host can take the
// size it draws instead of scaling one of the item's pictures.
#pragma once

#include <string>

namespace shell {

struct InstalledIcons {
  std::string name;           // the icon's name in the theme
  std::string themes;         // the folder that holds the theme (PREFIX/share/icons)
  std::string windowPicture;  // its 48-pixel picture's file, for a window's icon
};

// All empty unless the program runs as installed (PREFIX/lib/ostrel-gmc/ostrel-gmc) and the
// theme's icons are there beside it.
const InstalledIcons& installedIcons();

}  // namespace shell
