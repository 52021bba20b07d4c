#include "shell/status_notifier_posix.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "shell/dbus_menu_posix.h"
#include "shell/dbus_message_posix.h"
#include "shell/desktop_text_posix.h"
#include "shell/icon_presence_posix.h"
#include "shell/installed_icons_posix.h"
#include "shell/message_posix.h"
#include "shell/product.h"
#include "shell/tray_core.h"
#include "shell/tray_timers_posix.h"

namespace shell {
namespace {

constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* itemId = "ostrel-gmc";
constexpr char itemWhose[] = "the item's";
constexpr const char* watcherChanges =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.kde."
    "StatusNotifierWatcher'";

const std::string& itemName() {
  static const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  return name;
}

int category(sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", "ApplicationStatus");
}
int id(sd_bus_message* reply) { return sd_bus_message_append(reply, "s", itemId); }
int title(sd_bus_message* reply) { return sd_bus_message_append(reply, "s", appTitle); }
int status(sd_bus_message* reply) { return sd_bus_message_append(reply, "s", "Active"); }
int noWindow(sd_bus_message* reply) { return sd_bus_message_append(reply, "i", 0); }
int noName(sd_bus_message* reply) { return sd_bus_message_append(reply, "s", ""); }
int iconName(sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", installedIcons().name.c_str());
}
int iconThemePath(sd_bus_message* reply) {
  return sd_bus_message_append(reply, "s", installedIcons().themes.c_str());
}
int noPictures(sd_bus_message* reply) { return sd_bus_message_append(reply, "a(iiay)", 0); }
int isMenu(sd_bus_message* reply) { return sd_bus_message_append(reply, "b", 1); }
int menu(sd_bus_message* reply) { return sd_bus_message_append(reply, "o", menuPath); }

int pictures(sd_bus_message* reply) {
  TrayFace& face = trayFace();
  std::scoped_lock lock(face.mutex);
  BusWriter writer(reply);
  writer.open('a', "(iiay)");
  for (const IconPixmap& picture : face.pictures) {
    writer.open('r', "iiay").append("ii", picture.width, picture.height);
    writer.bytes(picture.argb.data(), picture.argb.size()).close();
  }
  return writer.close().result();
}

int tooltip(sd_bus_message* reply) {
  TooltipLines lines;
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    lines = tooltipLines(face.tooltip);
  }
  // The body may hold markup.
  BusWriter writer(reply);
  writer.open('r', "sa(iiay)ss").append("s", "").open('a', "(iiay)").close();
  return writer.append("ss", lines.title.c_str(), markupText(lines.body).c_str()).close().result();
}

// A request for the context menu: hosts show the menu themselves (ItemIsMenu); one that hands the
// request to the item is asked to open it.
int showMenu(sd_bus_message* call, void*, sd_bus_error*) {
  requestMenu(sd_bus_message_get_bus(call));
  return sd_bus_reply_method_return(call, "");
}

// A left click opens the menu, as on Windows. Hosts that honour ItemIsMenu never call this; KDE
// Plasma calls it and opens the menu itself only when the call fails.
int activate(sd_bus_message*, void*, sd_bus_error* error) {
  return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "the menu opens on a click");
}

// A Wayland host hands over the token that lets the next window come to the front; it goes to the
// next browser launch.
int keepActivationToken(sd_bus_message* call, void*, sd_bus_error*) {
  const char* token = nullptr;
  if (const int read = sd_bus_message_read(call, "s", &token); read < 0) return read;
  keepBrowserActivationToken(token);
  return sd_bus_reply_method_return(call, "");
}

// The middle button and the wheel do nothing, as on Windows.
int ignore(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable itemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", property<category>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", property<id>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", property<title>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", property<status>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", property<noWindow>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", property<iconName>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "s", property<iconThemePath>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", property<pictures>, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", property<noName>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", property<noPictures>, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", property<noName>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", property<noPictures>, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", property<noName>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", property<tooltip>, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", property<isMenu>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", property<menu>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("ContextMenu", "ii", "", showMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Activate", "ii", "", activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ProvideXdgActivationToken", "s", "", keepActivationToken,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

// A host may drop an item it has taken (one that fails to read the item in a race of its own), so
// the watcher's list is read a while after each registration, and the item registered again while
// it is missing there: a few times, each after a longer pause.
constexpr auto firstListCheck = std::chrono::seconds(1);
constexpr int registrationTries = 3;

struct Registration {
  std::uint64_t round = 0;  // of watchers: each one that comes starts the tries again
  int tries = 0;
};

Registration& registration() {
  static Registration instance;
  return instance;
}

void* roundData(std::uint64_t round) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(round));
}

bool currentRound(void* data) {
  return static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(data)) == registration().round;
}

void sendRegistration(sd_bus* bus);

// The watcher's entry for this item: its name or its connection, perhaps followed by its path.
bool namesItem(std::string_view entry, std::string_view ownName) {
  return entry == ownName ||
         (entry.size() > ownName.size() && entry.substr(0, ownName.size()) == ownName &&
          entry[ownName.size()] == '/');
}

int listed(sd_bus_message* reply, void* data, sd_bus_error*) {
  // A watcher without the list cannot be checked: the icon is taken to show.
  if (!currentRound(data) || sd_bus_message_is_method_error(reply, nullptr) ||
      sd_bus_message_enter_container(reply, 'v', "as") < 0) {
    return 0;
  }
  sd_bus* bus = sd_bus_message_get_bus(reply);
  const char* connection = nullptr;
  if (sd_bus_get_unique_name(bus, &connection) < 0) connection = "";
  bool found = false;
  if (readEachString(reply, [&](std::string_view entry) {
        found = found || namesItem(entry, itemName()) || namesItem(entry, connection);
      }) < 0) {
    return 0;
  }
  if (found) return 0;
  if (registration().tries < registrationTries) {
    sendRegistration(bus);
    return 0;
  }
  logTray("the StatusNotifierWatcher took the icon but does not list it after " +
          std::to_string(registrationTries) + " registrations; it is taken for missing");
  iconLost(bus);
  return 0;
}

void checkListed(sd_bus* bus) {
  const int called = sd_bus_call_method_async(
      bus, nullptr, watcherName, watcherPath, "org.freedesktop.DBus.Properties", "Get", listed,
      roundData(registration().round), "ss", watcherName, "RegisteredStatusNotifierItems");
  if (called < 0) logTray("cannot read the watcher's items: " + platform::systemErrorText(-called));
}

int registered(sd_bus_message* reply, void* data, sd_bus_error*) {
  if (!currentRound(data)) return 0;
  if (const sd_bus_error* error = sd_bus_message_get_error(reply); error != nullptr) {
    logTray("no StatusNotifierWatcher took the icon (" + busErrorText(error) +
            "); it shows when a panel starts one");
    return 0;
  }
  sd_bus* bus = sd_bus_message_get_bus(reply);
  iconTaken(bus);
  const std::uint64_t round = registration().round;
  runLater(firstListCheck * (1 << (registration().tries - 1)), [bus, round] {
    if (round == registration().round) checkListed(bus);
  });
  return 0;
}

void sendRegistration(sd_bus* bus) {
  ++registration().tries;
  const int called = sd_bus_call_method_async(
      bus, nullptr, watcherName, watcherPath, watcherName, "RegisterStatusNotifierItem", registered,
      roundData(registration().round), "s", itemName().c_str());
  if (called < 0)
    logTray("cannot ask the watcher to show the icon: " + platform::systemErrorText(-called));
}

void registerItem(sd_bus* bus) {
  ++registration().round;
  registration().tries = 0;
  sendRegistration(bus);
}

// A watcher that starts later, or again after its panel restarted, knows nothing of the item; one
// that leaves takes the icon with it. Any client may send the signal to the item directly: only the
// bus's own is believed.
int watcherChanged(sd_bus_message* signal, void*, sd_bus_error*) {
  const std::optional<OwnerChange> change = readOwnerChange(signal);
  if (!change || change->name != watcherName) return 0;
  sd_bus* bus = sd_bus_message_get_bus(signal);
  ++registration().round;
  iconLost(bus);
  if (!change->owner.empty()) registerItem(bus);
  return 0;
}

}  // namespace

// Nothing here waits for the bus: a bus that never answers delays neither serving nor the end.
int publishItem(sd_bus* bus) {
  if (const int served =
          sd_bus_add_object_vtable(bus, nullptr, itemPath, itemInterface, itemVtable, nullptr);
      served < 0) {
    return served;
  }
  if (const int served = serveMenu(bus); served < 0) return served;
  if (const int watched =
          sd_bus_add_match_async(bus, nullptr, watcherChanges, watcherChanged, nullptr, nullptr);
      watched < 0) {
    return watched;
  }
  if (const int named = sd_bus_request_name_async(bus, nullptr, itemName().c_str(), 0,
                                                  nameRequested<itemWhose>, nullptr);
      named < 0) {
    return named;
  }
  registerItem(bus);
  return 0;
}

void announceItemChanges(sd_bus* bus, const FaceChanges& changes) {
  if (changes.picture && sd_bus_emit_signal(bus, itemPath, itemInterface, "NewIcon", "") < 0) {
    logTray("cannot announce the new picture");
  }
  if (changes.tooltip && sd_bus_emit_signal(bus, itemPath, itemInterface, "NewToolTip", "") < 0) {
    logTray("cannot announce the new tooltip");
  }
}

}  // namespace shell
