#include "shell/installed_icons_posix.h"

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "shell/product.h"

namespace shell {
namespace {

InstalledIcons findIcons() {
  const std::optional<std::string> program = platform::executablePath();
  if (!program) return {};
  const std::string prefix =
      platform::parentPath(platform::parentPath(platform::parentPath(*program)));
  const std::string themes = platform::joinPath(prefix, "share/icons");
  const auto picture = [&themes](const char* size) {
    return platform::joinPath(themes,
                              std::string("hicolor/") + size + "/apps/" + programName + ".png");
  };
  // The package installs every size together; the one hosts draw most tells.
  if (!platform::fileExists(picture("22x22"))) return {};
  return {programName, themes, picture("48x48")};
}

}  // namespace

const InstalledIcons& installedIcons() {
  static const InstalledIcons icons = findIcons();
  return icons;
}

}  // namespace shell
