// Notices as desktop dialogs where a display is there, else on standard error; browser launches
// through the desktop's opener.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/process_posix.h"
#include "shell/message.h"
#include "shell/message_posix.h"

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

// The dialog programs to try, in order, each with its argument vector: an information box, the
// caption as its window title, the text shown as it stands, and one OK button.
std::vector<std::vector<std::string>> dialogCommands(const std::string& caption,
                                                     const std::string& text) {
  return {{"zenity", "--info", "--title=" + caption, "--text=" + text, "--no-markup", "--no-wrap"},
          {"kdialog", "--title", caption, "--msgbox", text}};
}

// False for a box that never reached the screen: the program died of a signal of its own (kdialog
// aborts without a display) or ended at once with a complaint.
bool wasShown(const platform::Ended& ended) {
  if (ended.stopped) return true;
  if (!ended.exitStatus) return false;
  return *ended.exitStatus == 0 || !ended.wroteErrors || ended.lasted >= failingDialogEnds;
}

// True once a dialog program showed the box; it returns when the box is dismissed.
bool shownInDialog(const std::string& caption, const std::string& text) {
  for (const auto& command : dialogCommands(caption, text)) {
    const auto ended = platform::runToEnd(command.front(), command);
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
