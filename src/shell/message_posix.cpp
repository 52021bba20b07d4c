// Notices on standard error and browser launches through the desktop's opener.
#include <cstdio>
#include <string>

#include "platform/process.h"
#include "shell/message.h"

namespace shell {

void messageBox(const std::string& caption, const std::string& text) {
  if (caption.find('\0') != std::string::npos || text.find('\0') != std::string::npos) return;
  const std::string notice = caption + "\n" + text + "\n";
  std::fwrite(notice.data(), 1, notice.size(), stderr);
  std::fflush(stderr);
}

platform::Result<void> openBrowser(const std::string& address) {
  return platform::startDetached("xdg-open", {"xdg-open", address});
}

}  // namespace shell
