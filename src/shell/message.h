// Notices and browser launches: the two ways the program reaches the desktop directly.
#pragma once

#include <string>

#include "platform/result.h"

namespace shell {

// A modal information box with one OK button; returns when it is dismissed. Shows nothing when
// either text holds a zero character. On Linux the box is a dialog program's (zenity, else kdialog)
// when a display is there; without a display, or when neither program can be started, caption and
// text go to standard error and the call returns at once.
void messageBox(const std::string& caption, const std::string& text);

// Opens the address in the default browser. Success says only that the launch was handed over.
platform::Result<void> openBrowser(const std::string& address);

}  // namespace shell
