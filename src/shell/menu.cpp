#include "shell/menu.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "assets/icon_data.h"
#include "shell/message.h"
#include "shell/product.h"
#include "shell/tray.h"

namespace shell {
namespace {

struct MenuSettings {
  std::string baseURL;
  std::string appURL;
  std::function<void()> stopServer;
};

MenuSettings& settings() {
  static MenuSettings instance;
  return instance;
}

enum Action { openApp, openBoard, openManual, openOnlineApp, openProductPage, showAbout, exitApp };

// The menu's one table from item to action: each Action's item at the Action's place, so the place
// that waitForTrayClick reports is the action.
using ActionItems = std::array<TrayItem*, exitApp + 1>;

std::string boardURL() { return settings().baseURL + "gmc_interactive.html"; }
std::string manualURL() { return settings().baseURL + "gm_manual.html"; }
std::string onlineAppURL() { return std::string("https://") + onlineHost + "/gmc.html"; }
std::string productPageURL() {
  return std::string("https://") + onlineHost + "/geiger_counter.html";
}

void perform(Action action) {
  const MenuSettings& s = settings();
  switch (action) {
    case openApp:
      (void)openBrowser(s.appURL);
      break;
    case openBoard:
      (void)openBrowser(boardURL());
      break;
    case openManual:
      (void)openBrowser(manualURL());
      break;
    case openOnlineApp:
      (void)openBrowser(onlineAppURL());
      break;
    case openProductPage:
      (void)openBrowser(productPageURL());
      break;
    case showAbout:
      messageBox(appVersionTitle, aboutText(s.baseURL, s.appURL));
      break;
    case exitApp:
      quitTray();
      break;
  }
}

// The task has made shell, COM and window calls, and the quit it ran lets the process end at once.
// Ending the thread then would tear its state down while the process ends; under Wine the two race
// and the process can die of SIGSEGV. Waiting is safe: the end of the process stops it there.
[[noreturn]] void waitForProcessEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Waits on the seven enabled items and performs one action at a time; after Exit it only waits
// for the process to end.
void menuLoop(const ActionItems& items) {
  for (;;) {
    const auto action = static_cast<Action>(waitForTrayClick(items));
    perform(action);
    if (action == exitApp) waitForProcessEnd();
  }
}

}  // namespace

std::string aboutText(const std::string& baseURL, const std::string& appURL) {
  return "Offline Web Serial launcher for the Ostrel Geiger-Muller Counter.\n\nLocal webapp:\n  " +
         appURL + "\n" + "Lab manual:\n  " + baseURL + "gm_manual.html\n\n" + "Online webapp:\n  " +
         onlineAppURL() + "\n" + "Product page:\n  " + productPageURL() + "\n\n" + homePageURL;
}

void configureMenu(std::string baseURL, std::string appURL, std::function<void()> stopServer) {
  settings() = MenuSettings{std::move(baseURL), std::move(appURL), std::move(stopServer)};
}

void onReady() {
  const MenuSettings& s = settings();
  setTrayIcon(assets::iconData);
  setTrayTooltip(std::string(appTitle) + "\n" + s.appURL);
  disableTrayItem(addTrayItem(appVersionTitle, appTitle));
  addTraySeparator();
  ActionItems items{};
  items[openApp] = &addTrayItem("Open GM Counter Webapp", s.appURL);
  items[openBoard] = &addTrayItem("Interactive Board View", boardURL());
  items[openManual] = &addTrayItem("Lab Manual (Printable A4)", manualURL());
  addTraySeparator();
  items[openOnlineApp] =
      &addTrayItem("Online Webapp (" + std::string(onlineHost) + ")", onlineAppURL());
  items[openProductPage] = &addTrayItem("Product Page (geiger_counter.html)", productPageURL());
  addTraySeparator();
  items[showAbout] = &addTrayItem("About", "About Ostrel GM Counter");
  addTraySeparator();
  items[exitApp] = &addTrayItem("Exit", "Stop server and quit");
  const std::array<TrayItem*, 2> mainItems{items[openApp], items[exitApp]};
  setTrayMainItems(mainItems);
  std::thread([items] { menuLoop(items); }).detach();
}

void onExit() {
  if (settings().stopServer) settings().stopServer();
}

}  // namespace shell
