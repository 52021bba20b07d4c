#include "shell/dbus_menu_posix.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/dbus_message_posix.h"
#include "shell/tray_core.h"

namespace shell {
namespace {

constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr std::int32_t rootId = 0;
constexpr std::uint32_t protocolVersion = 3;

using PropertyValue = std::variant<std::string, bool>;
using Properties = std::vector<std::pair<const char*, PropertyValue>>;

// The label that shows `title`: an underscore marks the next character as an access key, so each
// is doubled.
std::string menuLabel(std::string_view title) {
  std::string label;
  for (const char c : title) {
    label += c;
    if (c == '_') label += c;
  }
  return label;
}

// Only what differs from the protocol's defaults (a visible, enabled, standard item).
Properties properties(const MenuEntry* entry) {
  if (entry == nullptr) return {{"children-display", std::string("submenu")}};
  if (entry->separator) return {{"type", std::string("separator")}};
  return {{"label", menuLabel(entry->title)}, {"enabled", entry->enabled}};
}

BusWriter& appendValue(BusWriter& writer, const PropertyValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return writer.append("v", "s", text->c_str());
  }
  return writer.append("v", "b", static_cast<int>(std::get<bool>(value)));
}

BusWriter& appendProperties(BusWriter& writer, const MenuEntry* entry,
                            std::span<const std::string> names) {
  writer.open('a', "{sv}");
  for (const auto& [name, value] : properties(entry)) {
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    appendValue(writer.open('e', "sv").append("s", name), value).close();
  }
  return writer.close();
}

// Looks an identifier up; the caller holds the face's mutex. The root is null, an unknown one
// false.
bool findNode(const TrayFace& face, std::int32_t id, const MenuEntry*& entry) {
  entry = nullptr;
  if (id == rootId) return true;
  const auto found =
      std::find_if(face.entries.begin(), face.entries.end(),
                   [id](const MenuEntry& each) { return std::int64_t{each.id} == id; });
  if (found == face.entries.end()) return false;
  entry = &*found;
  return true;
}

std::int32_t nodeId(const MenuEntry* entry) {
  return entry == nullptr ? rootId : static_cast<std::int32_t>(entry->id);
}

// One node of the layout, "(ia{sv}av)"; the root's children go one level down when `depth` allows.
BusWriter& appendNode(BusWriter& writer, const TrayFace& face, const MenuEntry* entry, int depth,
                      std::span<const std::string> names) {
  writer.open('r', "ia{sv}av").append("i", nodeId(entry));
  appendProperties(writer, entry, names).open('a', "v");
  if (entry == nullptr && depth != 0) {
    for (const MenuEntry& child : face.entries) {
      appendNode(writer.open('v', "(ia{sv}av)"), face, &child, depth - 1, names).close();
    }
  }
  return writer.close().close();
}

int unknownId(sd_bus_error* error, std::int32_t id) {
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu entry %d", id);
}

int getLayout(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t parent = 0;
  std::int32_t depth = 0;
  std::vector<std::string> names;
  if (const int read = sd_bus_message_read(call, "ii", &parent, &depth); read < 0) return read;
  if (!readStrings(call, names)) return -EINVAL;
  sd_bus_message* reply = nullptr;
  if (const int made = sd_bus_message_new_method_return(call, &reply); made < 0) return made;
  BusWriter writer(reply);
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    const MenuEntry* entry = nullptr;
    if (!findNode(face, parent, entry)) {
      sd_bus_message_unref(reply);
      return unknownId(error, parent);
    }
    appendNode(writer.append("u", face.revision), face, entry, depth, names);
  }
  return sendReply(reply, writer.result());
}

int getGroupProperties(sd_bus_message* call, void*, sd_bus_error*) {
  const void* array = nullptr;
  std::size_t size = 0;
  std::vector<std::string> names;
  if (const int read = sd_bus_message_read_array(call, 'i', &array, &size); read < 0) return read;
  const std::span<const std::int32_t> ids(static_cast<const std::int32_t*>(array),
                                          size / sizeof(std::int32_t));
  if (!readStrings(call, names)) return -EINVAL;
  sd_bus_message* reply = nullptr;
  if (const int made = sd_bus_message_new_method_return(call, &reply); made < 0) return made;
  BusWriter writer(reply);
  writer.open('a', "(ia{sv})");
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    // No identifiers asks for every entry.
    std::vector<std::int32_t> wanted(ids.begin(), ids.end());
    if (wanted.empty()) {
      for (const MenuEntry& entry : face.entries) wanted.push_back(nodeId(&entry));
    }
    for (const std::int32_t id : wanted) {
      const MenuEntry* entry = nullptr;
      if (!findNode(face, id, entry)) continue;
      appendProperties(writer.open('r', "ia{sv}").append("i", id), entry, names).close();
    }
  }
  return sendReply(reply, writer.close().result());
}

int getProperty(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* name = nullptr;
  if (const int read = sd_bus_message_read(call, "is", &id, &name); read < 0) return read;
  PropertyValue value;
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    const MenuEntry* entry = nullptr;
    if (!findNode(face, id, entry)) return unknownId(error, id);
    const Properties all = properties(entry);
    const auto found = std::find_if(all.begin(), all.end(), [name](const auto& each) {
      return std::string_view(each.first) == name;
    });
    if (found == all.end()) {
      return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "entry %d has no %s", id, name);
    }
    value = found->second;
  }
  sd_bus_message* reply = nullptr;
  if (const int made = sd_bus_message_new_method_return(call, &reply); made < 0) return made;
  BusWriter writer(reply);
  return sendReply(reply, appendValue(writer, value).result());
}

// A click on an entry that can be chosen goes to the core, which hands it on only to a task waiting
// for it right now. False for an identifier that names nothing.
bool click(std::int32_t id) {
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    const MenuEntry* entry = nullptr;
    if (!findNode(face, id, entry)) return false;
    if (entry == nullptr || entry->separator || !entry->enabled) return true;
  }
  trayCore().offerClick(static_cast<std::uint32_t>(id));
  return true;
}

bool known(std::int32_t id) {
  TrayFace& face = trayFace();
  std::scoped_lock lock(face.mutex);
  const MenuEntry* entry = nullptr;
  return findNode(face, id, entry);
}

int event(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* kind = nullptr;
  if (const int read = sd_bus_message_read(call, "is", &id, &kind); read < 0) return read;
  if (std::string_view(kind) == "clicked" ? !click(id) : !known(id)) {
    logTray("menu event on unknown identifier " + std::to_string(id));
    return unknownId(error, id);
  }
  return sd_bus_reply_method_return(call, "");
}

int eventGroup(sd_bus_message* call, void*, sd_bus_error*) {
  std::vector<std::int32_t> unknown;
  if (const int entered = sd_bus_message_enter_container(call, 'a', "(isvu)"); entered < 0) {
    return entered;
  }
  for (;;) {
    const int next = sd_bus_message_enter_container(call, 'r', "isvu");
    if (next < 0) return next;
    if (next == 0) break;
    std::int32_t id = 0;
    const char* kind = nullptr;
    if (const int read = sd_bus_message_read(call, "is", &id, &kind); read < 0) return read;
    if (const int skipped = sd_bus_message_skip(call, "vu"); skipped < 0) return skipped;
    if (const int left = sd_bus_message_exit_container(call); left < 0) return left;
    if (std::string_view(kind) == "clicked" ? !click(id) : !known(id)) unknown.push_back(id);
  }
  sd_bus_message* reply = nullptr;
  if (const int made = sd_bus_message_new_method_return(call, &reply); made < 0) return made;
  BusWriter writer(reply);
  return sendReply(reply, writer.int32s(unknown).result());
}

int aboutToShow(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t id = 0;
  if (const int read = sd_bus_message_read(call, "i", &id); read < 0) return read;
  if (!known(id)) return unknownId(error, id);
  // The layout is always current: nothing to refresh before the menu opens.
  return sd_bus_reply_method_return(call, "b", 0);
}

int aboutToShowGroup(sd_bus_message* call, void*, sd_bus_error*) {
  const void* array = nullptr;
  std::size_t size = 0;
  if (const int read = sd_bus_message_read_array(call, 'i', &array, &size); read < 0) return read;
  std::vector<std::int32_t> unknown;
  for (const std::int32_t id :
       std::span(static_cast<const std::int32_t*>(array), size / sizeof(std::int32_t))) {
    if (!known(id)) unknown.push_back(id);
  }
  sd_bus_message* reply = nullptr;
  if (const int made = sd_bus_message_new_method_return(call, &reply); made < 0) return made;
  BusWriter writer(reply);
  return sendReply(reply, writer.int32s({}).int32s(unknown).result());
}

int version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
  return sd_bus_message_append(reply, "u", protocolVersion);
}

int textDirection(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "ltr");
}

int status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
           sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "normal");
}

int iconThemePath(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "as", 0);
}

const sd_bus_vtable menuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", textDirection, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", status, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", iconThemePath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", getLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", getGroupProperties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", getProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", eventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", aboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", aboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END};

void announceDisabled(sd_bus* bus, const std::vector<std::uint32_t>& ids) {
  sd_bus_message* signal = nullptr;
  if (sd_bus_message_new_signal(bus, &signal, menuPath, menuInterface, "ItemsPropertiesUpdated") <
      0) {
    logTray("cannot announce disabled menu entries");
    return;
  }
  BusWriter writer(signal);
  writer.open('a', "(ia{sv})");
  for (const std::uint32_t id : ids) {
    writer.open('r', "ia{sv}").append("i", static_cast<std::int32_t>(id));
    writer.open('a', "{sv}").append("{sv}", "enabled", "b", 0).close().close();
  }
  writer.close().open('a', "(ias)").close();
  const int built = writer.result();
  if ((built < 0 ? built : sd_bus_send(bus, signal, nullptr)) < 0) {
    logTray("cannot announce disabled menu entries");
  }
  sd_bus_message_unref(signal);
}

}  // namespace

int serveMenu(sd_bus* bus) {
  return sd_bus_add_object_vtable(bus, nullptr, menuPath, menuInterface, menuVtable, nullptr);
}

void announceMenuChanges(sd_bus* bus, const FaceChanges& changes, std::uint32_t revision) {
  if (changes.layout && sd_bus_emit_signal(bus, menuPath, menuInterface, "LayoutUpdated", "ui",
                                           revision, rootId) < 0) {
    logTray("cannot announce the menu's new layout");
  }
  if (!changes.disabled.empty()) announceDisabled(bus, changes.disabled);
}

void requestMenu(sd_bus* bus) {
  if (sd_bus_emit_signal(bus, menuPath, menuInterface, "ItemActivationRequested", "iu", rootId,
                         0u) < 0) {
    logTray("cannot ask the panel to open the menu");
  }
}

}  // namespace shell
