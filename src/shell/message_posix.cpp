// Notices as desktop dialogs where a display is there, else on standard error; browser launches
// through the desktop's opener.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/process_posix.h"
#include "shell/message.h"

namespace shell {
namespace {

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

// True once a dialog program ran; it returns when the box is dismissed.
bool shownInDialog(const std::string& caption, const std::string& text) {
  for (const auto& command : dialogCommands(caption, text)) {
    if (platform::runToEnd(command.front(), command)) return true;
  }
  return false;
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
  return platform::startDetached("xdg-open", {"xdg-open", address});
}

}  // namespace shell
