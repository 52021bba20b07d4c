// The tray's content and actions: icon, tooltip, the twelve menu entries, About and Exit.
#pragma once

#include <functional>
#include <string>

namespace shell {

inline constexpr const char* onlineHost = OSTREL_ONLINE_HOST;
inline constexpr const char* homePageURL = OSTREL_HOME_PAGE_URL;

std::string aboutText(const std::string& baseURL, const std::string& appURL);

// Set once by start-up, before runTray; read only afterwards.
void configureMenu(std::string baseURL, std::string appURL, std::function<void()> stopServer);

// The ready callback: icon, tooltip, menu, then, in a task of its own, the loop that waits on the
// seven enabled items and performs one action at a time; after Exit it only waits for the process
// to end.
void onReady();
// The exit callback: stops the server if it has been published.
void onExit();

}  // namespace shell
