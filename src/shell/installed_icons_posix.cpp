#include "shell/installed_icons_posix.h"

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

namespace shell {
namespace {

constexpr const char* iconName = "ostrel-gmc";

InstalledIcons findIcons() {
  const std::optional<std::string> program = platform::executablePath();
  if (!program) return {};
  const std::string prefix =
      platform::parentPath(platform::parentPath(platform::parentPath(*program)));
  const std::string themes = platform::joinPath(prefix, "share/icons");
  // The size hosts draw most; the package installs every size together.
  if (!platform::fileExists(
          platform::joinPath(themes, std::string("hicolor/22x22/apps/") + iconName + ".png"))) {
    return {};
  }
  return {iconName, themes};
}

}  // namespace

const InstalledIcons& installedIcons() {
  static const InstalledIcons icons = findIcons();
  return icons;
}

}  // namespace shell
