#include "shell/notification_posix.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dbus_message_posix.h"
#include "shell/desktop_text_posix.h"
#include "shell/installed_icons_posix.h"
#include "shell/product.h"
#include "shell/tray_core.h"
#include "shell/tray_face_posix.h"

namespace shell {
namespace {

constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
constexpr const char* serverInterface = "org.freedesktop.Notifications";
// The action a click on the notification itself invokes.
constexpr std::string_view defaultAction = "default";
// The picture's side that servers draw beside the text; a larger one is scaled down.
constexpr int pictureSide = 48;

constexpr const char* actionInvoked =
    "type='signal',path='/org/freedesktop/Notifications',interface='org.freedesktop."
    "Notifications',member='ActionInvoked'";
constexpr const char* notificationClosed =
    "type='signal',path='/org/freedesktop/Notifications',interface='org.freedesktop."
    "Notifications',member='NotificationClosed'";
constexpr const char* serverChanges =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop."
    "Notifications'";

struct Notice {
  bool wanted = false;  // to be on the screen
  bool asking = false;  // a call to the server awaits its answer
  bool acted = false;   // an action was chosen since it was last shown
  std::uint32_t id = 0;
  std::string server;                  // the unique name that gave `id`, while it is shown
  std::vector<std::uint32_t> offered;  // the menu entries its actions stand for, first the default
};

Notice& notice() {
  static Notice instance;
  return instance;
}

// What the notification shows, read from the tray's face.
struct Content {
  TooltipLines lines;
  std::optional<IconPixmap> picture;
  std::vector<std::pair<std::uint32_t, std::string>> items;  // main entries and their titles
};

// The smallest picture of at least `side` pixels, else the largest.
const IconPixmap* pictureFor(const std::vector<IconPixmap>& pictures, int side) {
  const IconPixmap* chosen = nullptr;
  for (const IconPixmap& picture : pictures) {
    const bool fits = picture.width >= side;
    const bool chosenFits = chosen != nullptr && chosen->width >= side;
    if (chosen == nullptr || (fits && (!chosenFits || picture.width < chosen->width)) ||
        (!fits && !chosenFits && picture.width > chosen->width)) {
      chosen = &picture;
    }
  }
  return chosen;
}

Content content() {
  TrayFace& face = trayFace();
  std::scoped_lock lock(face.mutex);
  Content made{tooltipLines(face.tooltip), std::nullopt, {}};
  if (const IconPixmap* picture = pictureFor(face.pictures, pictureSide)) made.picture = *picture;
  for (const std::uint32_t id : face.mainItems) {
    const auto entry = std::find_if(face.entries.begin(), face.entries.end(),
                                    [id](const MenuEntry& each) { return each.id == id; });
    if (entry != face.entries.end()) made.items.emplace_back(id, entry->title);
  }
  return made;
}

// The picture as "image-data" has it: rows of RGBA bytes.
std::vector<unsigned char> rgba(const IconPixmap& picture) {
  std::vector<unsigned char> bytes(picture.argb.size());
  for (std::size_t at = 0; at + 3 < bytes.size(); at += 4) {
    bytes[at] = picture.argb[at + 1];
    bytes[at + 1] = picture.argb[at + 2];
    bytes[at + 2] = picture.argb[at + 3];
    bytes[at + 3] = picture.argb[at];
  }
  return bytes;
}

bool holds(const std::vector<std::string>& capabilities, std::string_view name) {
  return std::find(capabilities.begin(), capabilities.end(), name) != capabilities.end();
}

void appendActions(BusWriter& writer, const Content& shown, bool withActions) {
  writer.open('a', "s");
  if (withActions && !shown.items.empty()) {
    writer.append("ss", std::string(defaultAction).c_str(), shown.items.front().second.c_str());
    for (const auto& [id, title] : shown.items) {
      writer.append("ss", std::to_string(id).c_str(), title.c_str());
    }
  }
  writer.close();
}

void appendHints(BusWriter& writer, const Content& shown, bool resident) {
  writer.open('a', "{sv}");
  writer.append("{sv}", "desktop-entry", "s", programName);
  if (shown.picture) {
    const IconPixmap& picture = *shown.picture;
    const std::vector<unsigned char> bytes = rgba(picture);
    writer.open('e', "sv").append("s", "image-data").open('v', "(iiibiiay)");
    writer.open('r', "iiibiiay")
        .append("iiibii", picture.width, picture.height, picture.width * 4, 1, 8, 4);
    writer.bytes(bytes.data(), bytes.size()).close().close().close();
  }
  // Kept in the server's list after an action, instead of going with it.
  if (resident) writer.append("{sv}", "resident", "b", 1);
  writer.close();
}

int ignoreAnswer(sd_bus_message*, void*, sd_bus_error*) { return 0; }

int notified(sd_bus_message* reply, void*, sd_bus_error*) {
  Notice& shown = notice();
  shown.asking = false;
  if (const sd_bus_error* error = sd_bus_message_get_error(reply); error != nullptr) {
    logTray("the notification server did not take the notification (" + busErrorText(error) + ")");
    return 0;
  }
  std::uint32_t id = 0;
  const char* sender = sd_bus_message_get_sender(reply);
  if (sd_bus_message_read(reply, "u", &id) < 0 || sender == nullptr) return 0;
  shown.id = id;
  shown.server = sender;
  shown.acted = false;
  if (!shown.wanted) withdrawNotification(sd_bus_message_get_bus(reply));
  return 0;
}

void notify(sd_bus* bus, const std::vector<std::string>& capabilities) {
  const Content shown = content();
  const bool withActions = holds(capabilities, "actions");
  sd_bus_message* made = nullptr;
  const int newCall =
      sd_bus_message_new_method_call(bus, &made, serverName, serverPath, serverInterface, "Notify");
  const OwnedMessage call(made);
  const std::string body =
      holds(capabilities, "body-markup") ? markupText(shown.lines.body) : shown.lines.body;
  // In place of the one shown before, where the same server still shows it.
  const std::uint32_t replaced = notice().server.empty() ? 0 : notice().id;
  BusWriter writer(call.get(), newCall);
  writer.append("susss", appTitle, replaced, installedIcons().name.c_str(),
                shown.lines.title.c_str(), body.c_str());
  appendActions(writer, shown, withActions);
  appendHints(writer, shown, withActions && holds(capabilities, "persistence"));
  // It never expires: it is the program's way back while it runs.
  writer.append("i", 0);
  const int built = writer.result();
  if ((built < 0 ? built : sd_bus_call_async(bus, nullptr, call.get(), notified, nullptr, 0)) < 0) {
    logTray("cannot ask the notification server to show the notification");
    notice().asking = false;
    return;
  }
  notice().offered.clear();
  if (withActions) {
    for (const auto& item : shown.items) notice().offered.push_back(item.first);
  }
}

int capabilitiesRead(sd_bus_message* reply, void*, sd_bus_error*) {
  if (const sd_bus_error* error = sd_bus_message_get_error(reply); error != nullptr) {
    notice().asking = false;
    logTray("no notification server either (" + busErrorText(error) +
            "); nothing shows that the program runs");
    return 0;
  }
  std::vector<std::string> capabilities;
  if (readEachString(reply, [&](std::string_view name) { capabilities.emplace_back(name); }) < 0) {
    capabilities.clear();
  }
  if (!notice().wanted) {
    notice().asking = false;
    return 0;
  }
  notify(sd_bus_message_get_bus(reply), capabilities);
  return 0;
}

// Only the server that shows the notification speaks for it: any other client may send the same
// signals to the program.
bool fromShowingServer(sd_bus_message* signal, std::uint32_t id) {
  const char* sender = sd_bus_message_get_sender(signal);
  return sender != nullptr && !notice().server.empty() && notice().server == sender &&
         id == notice().id;
}

std::optional<std::uint32_t> offeredEntry(std::string_view key) {
  const std::vector<std::uint32_t>& offered = notice().offered;
  if (offered.empty()) return std::nullopt;
  if (key == defaultAction) return offered.front();
  std::uint32_t id = 0;
  const auto [end, failure] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (failure != std::errc() || end != key.data() + key.size()) return std::nullopt;
  if (std::find(offered.begin(), offered.end(), id) == offered.end()) return std::nullopt;
  return id;
}

int actionChosen(sd_bus_message* signal, void*, sd_bus_error*) {
  std::uint32_t id = 0;
  const char* key = nullptr;
  if (sd_bus_message_read(signal, "us", &id, &key) < 0 || !fromShowingServer(signal, id)) return 0;
  if (const std::optional<std::uint32_t> entry = offeredEntry(key)) {
    notice().acted = true;
    trayCore().offerClick(*entry);
  }
  return 0;
}

int closed(sd_bus_message* signal, void*, sd_bus_error*) {
  std::uint32_t id = 0;
  std::uint32_t reason = 0;
  if (sd_bus_message_read(signal, "uu", &id, &reason) < 0 || !fromShowingServer(signal, id)) {
    return 0;
  }
  // A server that takes the notification away with a chosen action, in spite of "resident", is
  // given it again; one dismissed, or gone with its time, comes again at a second start.
  Notice& shown = notice();
  shown.server.clear();
  shown.id = 0;
  if (shown.acted && shown.wanted) {
    showNotification(sd_bus_message_get_bus(signal));
  } else {
    shown.wanted = false;
  }
  return 0;
}

// A server that leaves takes the notification with it; one that comes while it is wanted shows it.
int serverChanged(sd_bus_message* signal, void*, sd_bus_error*) {
  const std::optional<OwnerChange> change = readOwnerChange(signal);
  if (!change) return 0;
  Notice& shown = notice();
  if (!shown.server.empty() && shown.server == change->previousOwner) {
    shown.server.clear();
    shown.id = 0;
  }
  if (change->owner.empty() || !shown.wanted || shown.asking || shown.id != 0) return 0;
  showNotification(sd_bus_message_get_bus(signal));
  return 0;
}

}  // namespace

int watchNotifications(sd_bus* bus) {
  const std::pair<const char*, sd_bus_message_handler_t> watches[] = {
      {actionInvoked, actionChosen}, {notificationClosed, closed}, {serverChanges, serverChanged}};
  for (const auto& [rule, handler] : watches) {
    if (const int watched = sd_bus_add_match_async(bus, nullptr, rule, handler, nullptr, nullptr);
        watched < 0) {
      return watched;
    }
  }
  return 0;
}

void showNotification(sd_bus* bus) {
  Notice& shown = notice();
  shown.wanted = true;
  if (shown.asking) return;
  const int called = sd_bus_call_method_async(bus, nullptr, serverName, serverPath, serverInterface,
                                              "GetCapabilities", capabilitiesRead, nullptr, "");
  if (called < 0) {
    logTray("cannot ask for a notification server");
    return;
  }
  shown.asking = true;
}

void withdrawNotification(sd_bus* bus) {
  Notice& shown = notice();
  shown.wanted = false;
  if (shown.server.empty()) return;
  if (sd_bus_call_method_async(bus, nullptr, shown.server.c_str(), serverPath, serverInterface,
                               "CloseNotification", ignoreAnswer, nullptr, "u", shown.id) < 0) {
    logTray("cannot withdraw the notification");
  }
  shown.server.clear();
  shown.id = 0;
}

}  // namespace shell
