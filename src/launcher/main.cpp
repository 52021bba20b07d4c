#include "launcher/main.h"

#include <string>
#include <thread>
#include <utility>

#include "launcher/port_probe.h"
#include "launcher/web_root.h"
#include "platform/descriptor_limit.h"
#include "platform/result.h"
#include "platform/socket.h"
#include "server/serve_web.h"
#include "shell/menu.h"
#include "shell/message.h"
#include "shell/product.h"
#include "shell/running_copy.h"
#include "shell/tray.h"

namespace launcher {
namespace {

std::string formBaseURL() {
  return "http://" + std::string(serverHost) + ":" + std::to_string(serverPort) + "/";
}

// The serving task: a failure is shown, then ends the tray loop and with it the program.
void serve(platform::Listener listener, const std::string& webRoot) {
  server::serveWeb(std::move(listener), webRoot, [](const platform::Error& error) {
    shell::messageBox(shell::appTitle, "Server failed:\n" + error.text);
    shell::quitTray();
  });
}

}  // namespace

int main() {
  // Every connection holds a descriptor, and none is to wait for a limit the session chose for it.
  platform::raiseDescriptorLimit();
  shell::prepareTraySignals();
  auto webRoot = findWebRoot();
  if (!webRoot) {
    shell::messageBox(shell::appTitle, webRoot.error().text);
    return 1;
  }
  const std::string baseURL = formBaseURL();
  const std::string appURL = baseURL + mainPageName;

  if (portOpen()) {
    (void)shell::openBrowser(appURL);
    shell::showRunningCopy();
    shell::messageBox(shell::appTitle, "Already running at " + appURL +
                                           "\nOpened in your browser.\nStop it from the existing "
                                           "tray icon.");
    return 0;
  }

  auto listener = platform::listenTcp(serverHost, serverPort);
  if (!listener) {
    shell::messageBox(shell::appTitle,
                      "Server failed to bind " + listenAddress() + ":\n" + listener.error().text);
    return 1;
  }

  // Before the serving task, whose failure quits through the menu's exit callback.
  shell::configureMenu(baseURL, appURL, server::closeHttpServer);
  std::thread(serve, std::move(listener.value()), webRoot.value()).detach();
  std::thread([appURL] { (void)shell::openBrowser(appURL); }).detach();
  shell::runTray(shell::onReady, shell::onExit);
  return 0;
}

}  // namespace launcher
