#include "shell/dbus_menu_posix.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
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

// Every property name the menu's nodes have.
constexpr std::array<std::string_view, 4> knownProperties{"label", "enabled", "type",
                                                          "children-display"};

// The property names a host asked for, as a set of the few the menu has: a name asked for twice
// counts once and a name the menu lacks costs nothing. No name at all asks for every property.
class PropertyFilter {
 public:
  void ask(std::string_view name) {
    asked_ = true;
    const auto known = std::find(knownProperties.begin(), knownProperties.end(), name);
    if (known != knownProperties.end()) wanted_.set(known - knownProperties.begin());
  }
  bool wants(std::string_view name) const {
    if (!asked_) return true;
    const auto known = std::find(knownProperties.begin(), knownProperties.end(), name);
    return known != knownProperties.end() && wanted_.test(known - knownProperties.begin());
  }

 private:
  bool asked_ = false;
  std::bitset<knownProperties.size()> wanted_;
};

int readFilter(sd_bus_message* call, PropertyFilter& filter) {
  return readEachString(call, [&filter](std::string_view name) { filter.ask(name); });
}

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

// What an identifier names: the root that holds every entry, or one entry.
struct Root {};
using Node = std::variant<Root, const MenuEntry*>;

// Only what differs from the protocol's defaults (a visible, enabled, standard item).
Properties properties(const Node& node) {
  if (std::holds_alternative<Root>(node)) return {{"children-display", std::string("submenu")}};
  const MenuEntry& entry = *std::get<const MenuEntry*>(node);
  if (entry.separator) return {{"type", std::string("separator")}};
  return {{"label", menuLabel(entry.title)}, {"enabled", entry.enabled}};
}

BusWriter& appendValue(BusWriter& writer, const PropertyValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return writer.append("v", "s", text->c_str());
  }
  return writer.append("v", "b", static_cast<int>(std::get<bool>(value)));
}

BusWriter& appendProperties(BusWriter& writer, const Node& node, const PropertyFilter& filter) {
  writer.open('a', "{sv}");
  for (const auto& [name, value] : properties(node)) {
    if (!filter.wants(name)) continue;
    appendValue(writer.open('e', "sv").append("s", name), value).close();
  }
  return writer.close();
}

// Where an identifier sits in the face: 0 for the root, 1 + the entry's place for an entry.
struct Found {
  Node node;
  std::size_t slot;
};

// Looks an identifier up; the caller holds the face's mutex. Nothing for one that names nothing.
std::optional<Found> findNode(const TrayFace& face, std::int32_t id) {
  if (id == rootId) return Found{Root{}, 0};
  const auto found =
      std::find_if(face.entries.begin(), face.entries.end(),
                   [id](const MenuEntry& each) { return std::int64_t{each.id} == id; });
  if (found == face.entries.end()) return std::nullopt;
  return Found{&*found, static_cast<std::size_t>(found - face.entries.begin()) + 1};
}

std::int32_t nodeId(const Node& node) {
  if (std::holds_alternative<Root>(node)) return rootId;
  return static_cast<std::int32_t>(std::get<const MenuEntry*>(node)->id);
}

// One node of the layout, "(ia{sv}av)". Only the root has children, one level down; they are
// written unless `withChildren` is false (a recursion depth of 0).
BusWriter& appendNode(BusWriter& writer, const TrayFace& face, const Node& node, bool withChildren,
                      const PropertyFilter& filter) {
  writer.open('r', "ia{sv}av").append("i", nodeId(node));
  appendProperties(writer, node, filter).open('a', "v");
  if (std::holds_alternative<Root>(node) && withChildren) {
    for (const MenuEntry& child : face.entries) {
      appendNode(writer.open('v', "(ia{sv}av)"), face, &child, false, filter).close();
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
  PropertyFilter filter;
  if (const int read = sd_bus_message_read(call, "ii", &parent, &depth); read < 0) return read;
  if (const int read = readFilter(call, filter); read < 0) return read;
  BusReply reply(call);
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    const std::optional<Found> found = findNode(face, parent);
    if (!found) return unknownId(error, parent);
    appendNode(reply.writer().append("u", face.revision), face, found->node, depth != 0, filter);
  }
  return reply.send();
}

// Each node once, in the order first asked for; identifiers that name nothing are left out.
int getGroupProperties(sd_bus_message* call, void*, sd_bus_error*) {
  const void* array = nullptr;
  std::size_t size = 0;
  PropertyFilter filter;
  if (const int read = sd_bus_message_read_array(call, 'i', &array, &size); read < 0) return read;
  const std::span<const std::int32_t> ids(static_cast<const std::int32_t*>(array),
                                          size / sizeof(std::int32_t));
  if (const int read = readFilter(call, filter); read < 0) return read;
  BusReply reply(call);
  BusWriter& writer = reply.writer().open('a', "(ia{sv})");
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    // No identifiers asks for every entry.
    std::vector<std::int32_t> every;
    if (ids.empty()) {
      for (const MenuEntry& entry : face.entries) every.push_back(nodeId(&entry));
    }
    std::vector<bool> written(face.entries.size() + 1);
    for (const std::int32_t id : ids.empty() ? std::span<const std::int32_t>(every) : ids) {
      const std::optional<Found> found = findNode(face, id);
      if (!found || written[found->slot]) continue;
      written[found->slot] = true;
      appendProperties(writer.open('r', "ia{sv}").append("i", id), found->node, filter).close();
    }
  }
  writer.close();
  return reply.send();
}

int getProperty(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* name = nullptr;
  if (const int read = sd_bus_message_read(call, "is", &id, &name); read < 0) return read;
  PropertyValue value;
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    const std::optional<Found> found = findNode(face, id);
    if (!found) return unknownId(error, id);
    const Properties all = properties(found->node);
    const auto named = std::find_if(all.begin(), all.end(), [name](const auto& each) {
      return std::string_view(each.first) == name;
    });
    if (named == all.end()) {
      return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "entry %d has no %s", id, name);
    }
    value = named->second;
  }
  BusReply reply(call);
  appendValue(reply.writer(), value);
  return reply.send();
}

// Unlike a native menu, the bus lets a client click the root, a separator or a greyed entry: only
// a click on an entry that can be chosen goes to the core, which hands it on only to a task
// waiting for it right now. False for an identifier that names nothing.
bool click(std::int32_t id) {
  {
    TrayFace& face = trayFace();
    std::scoped_lock lock(face.mutex);
    const std::optional<Found> found = findNode(face, id);
    if (!found) return false;
    const auto* entry = std::get_if<const MenuEntry*>(&found->node);
    if (entry == nullptr || (*entry)->separator || !(*entry)->enabled) return true;
  }
  trayCore().offerClick(static_cast<std::uint32_t>(id));
  return true;
}

bool known(std::int32_t id) {
  TrayFace& face = trayFace();
  std::scoped_lock lock(face.mutex);
  return findNode(face, id).has_value();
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
  BusReply reply(call);
  reply.writer().int32s(unknown);
  return reply.send();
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
  BusReply reply(call);
  reply.writer().int32s({}).int32s(unknown);
  return reply.send();
}

int version(sd_bus_message* reply) { return sd_bus_message_append(reply, "u", protocolVersion); }
int textDirection(sd_bus_message* reply) { return sd_bus_message_append(reply, "s", "ltr"); }
int status(sd_bus_message* reply) { return sd_bus_message_append(reply, "s", "normal"); }
int iconThemePath(sd_bus_message* reply) { return sd_bus_message_append(reply, "as", 0); }

const sd_bus_vtable menuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", property<version>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", property<textDirection>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", property<status>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", property<iconThemePath>, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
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
  sd_bus_message* made = nullptr;
  const int newSignal =
      sd_bus_message_new_signal(bus, &made, menuPath, menuInterface, "ItemsPropertiesUpdated");
  const OwnedMessage signal(made);
  BusWriter writer(signal.get(), newSignal);
  writer.open('a', "(ia{sv})");
  for (const std::uint32_t id : ids) {
    writer.open('r', "ia{sv}").append("i", static_cast<std::int32_t>(id));
    writer.open('a', "{sv}").append("{sv}", "enabled", "b", 0).close().close();
  }
  writer.close().open('a', "(ias)").close();
  const int built = writer.result();
  if ((built < 0 ? built : sd_bus_send(bus, signal.get(), nullptr)) < 0) {
    logTray("cannot announce disabled menu entries");
  }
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
