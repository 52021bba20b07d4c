// Notices as desktop dialogs where a display is there, else on standard error; browser launches
// through the desktop's opener.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_posix.h"
#include "shell/installed_icons_posix.h"
#include "shell/message.h"
#include "shell/message_posix.h"
#include "shell/product.h"

namespace shell {
namespace {

// A dialog program that cannot open the display says so on standard error and ends within this,
// with the status a dismissed box has; a box that was shown stays longer.
constexpr auto failingDialogEnds = std::chrono::seconds(3);

bool displayThere() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const auto value = platform::environmentVariable(name); value && !value->empty()) {
      return true;
    }
  }
  return false;
}

// Whether GTK finds icons by name in the theme folder `themes`: it looks in the icons folder of
// each data folder of XDG_DATA_DIRS, by default /usr/local/share and /usr/share.
bool namedIconsFoundIn(const std::string& themes) {
  const std::optional<std::string> set = platform::environmentVariable("XDG_DATA_DIRS");
  const std::string folders = set && !set->empty() ? *set : "/usr/local/share:/usr/share";
  for (const std::string& folder : platform::listEntries(folders, ':')) {
    if (platform::joinPath(folder, "icons") == themes) return true;
  }
  return false;
}

// One dialog program's command: what to start, and what it adds to the environment.
struct DialogCommand {
  std::vector<std::string> arguments;  // the program's name first
  std::vector<std::string> variables;
};

// The dialog programs to try, in order: an information box, the caption as its window title, the
// text shown as it stands, and one OK button. Each names itself as this program, so that the
// desktop shows the product's name and icon for the window (its class and desktop entry), and takes
// the product's picture as its window icon where the package installed one. zenity also draws the
// product's icon in the box in place of its own light bulb, where GTK can find it by name.
std::vector<DialogCommand> dialogCommands(const std::string& caption, const std::string& text) {
  const InstalledIcons& icons = installedIcons();
  const std::string& picture = icons.windowPicture;
  const std::string name = programName;
  DialogCommand zenity{{"zenity", "--info", "--title=" + caption, "--text=" + text, "--no-markup",
                        "--no-wrap", "--class=" + name, "--name=" + name},
                       {}};
  // Qt takes the window's instance name from RESOURCE_NAME; --desktopfile ties the window to the
  // desktop entry on Wayland and in KDE Plasma.
  DialogCommand kdialog{{"kdialog", "--title", caption, "--msgbox", text, "--desktopfile", name},
                        {"RESOURCE_NAME=" + name}};
  if (!picture.empty()) {
    zenity.arguments.push_back("--window-icon=" + picture);
    kdialog.arguments.insert(kdialog.arguments.end(), {"--icon", picture});
  }
  if (!icons.name.empty() && namedIconsFoundIn(icons.themes)) {
    zenity.arguments.push_back("--icon-name=" + icons.name);
  }
  return {zenity, kdialog};
}

// A box that was shown counts as dismissed however it ended: by a button, by its window's close or
// by a signal (a session manager, a user's kill). Only a program that ended at once with a
// complaint never reached the screen: zenity then exits with a failure, and kdialog aborts, as Qt
// does without a display.
bool wasShown(const platform::Ended& ended) {
  if (ended.stopped || !ended.wroteErrors || ended.lasted >= failingDialogEnds) return true;
  if (ended.exitStatus) return *ended.exitStatus == 0;
  return ended.signal != SIGABRT;
}

// True once a dialog program showed the box; it returns when the box is dismissed.
bool shownInDialog(const std::string& caption, const std::string& text) {
  for (const DialogCommand& command : dialogCommands(caption, text)) {
    const auto ended =
        platform::runToEnd(command.arguments.front(), command.arguments, command.variables);
    if (ended && wasShown(*ended)) return true;
  }
  return false;
}

struct ActivationToken {
  std::mutex mutex;
  std::optional<std::string> token;  // used once
};

ActivationToken& activationToken() {
  static ActivationToken instance;
  return instance;
}

// The variables that the next launch hands on; each token is taken by one launch only.
std::vector<std::string> launchVariables() {
  std::scoped_lock lock(activationToken().mutex);
  std::optional<std::string> token = std::exchange(activationToken().token, std::nullopt);
  if (!token) return {};
  return {"XDG_ACTIVATION_TOKEN=" + *token};
}

}  // namespace

void messageBox(const std::string& caption, const std::string& text) {
  if (caption.find('\0') != std::string::npos || text.find('\0') != std::string::npos) return;
  if (displayThere() && shownInDialog(caption, text)) return;
  const std::string notice = caption + "\n" + text + "\n";
  std::fwrite(notice.data(), 1, notice.size(), stderr);
  std::fflush(stderr);
}

platform::Result<void> openBrowser(const std::string& address) {
  return platform::startDetached("xdg-open", {"xdg-open", address}, launchVariables());
}

void keepBrowserActivationToken(const std::string& token) {
  std::scoped_lock lock(activationToken().mutex);
  activationToken().token = token;
}

void closeDialogs() { platform::stopRunningPrograms(); }

}  // namespace shell
