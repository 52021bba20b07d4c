// What the Linux desktop adds to notices and browser launches.
#pragma once

#include <string>

namespace shell {

// Keeps a Wayland activation token for the next browser launch, which hands it on as
// XDG_ACTIVATION_TOKEN so that the browser's window comes to the front. A later token replaces it.
void keepBrowserActivationToken(const std::string& token);

// Closes every dialog still open; none opens from now on. Called as the program ends.
void closeDialogs();

}  // namespace shell
