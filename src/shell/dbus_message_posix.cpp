#include "shell/dbus_message_posix.h"

#include <cerrno>
#include <string>

#include "shell/tray_core.h"

namespace shell {

BusReply::BusReply(sd_bus_message* call) : writer_(nullptr) {
  sd_bus_message* reply = nullptr;
  const int made = sd_bus_message_new_method_return(call, &reply);
  message_.reset(reply);
  writer_ = BusWriter(reply, made);
}

int BusReply::send() {
  const int built = writer_.result();
  const int sent = built < 0 ? built : sd_bus_send(nullptr, message_.get(), nullptr);
  message_.reset();
  writer_ = BusWriter(nullptr, -EALREADY);
  return sent;
}

int readEachString(sd_bus_message* message, const std::function<void(std::string_view)>& each) {
  if (const int entered = sd_bus_message_enter_container(message, 'a', "s"); entered < 0) {
    return entered;
  }
  for (;;) {
    const char* text = nullptr;
    const int read = sd_bus_message_read_basic(message, 's', &text);
    if (read < 0) return read;
    if (read == 0) break;
    each(text);
  }
  return sd_bus_message_exit_container(message);
}

std::optional<OwnerChange> readOwnerChange(sd_bus_message* signal) {
  const char* sender = sd_bus_message_get_sender(signal);
  const char* name = nullptr;
  const char* previousOwner = nullptr;
  const char* owner = nullptr;
  if (sender == nullptr || std::string_view(sender) != "org.freedesktop.DBus") return std::nullopt;
  if (sd_bus_message_read(signal, "sss", &name, &previousOwner, &owner) < 0) return std::nullopt;
  return OwnerChange{name, previousOwner, owner};
}

std::string busErrorText(const sd_bus_error* error) {
  return error->message != nullptr ? error->message : error->name;
}

void logNameRefusal(sd_bus_message* reply, std::string_view whose) {
  if (const sd_bus_error* error = sd_bus_message_get_error(reply); error != nullptr) {
    logTray("cannot take " + std::string(whose) + " name on the session bus (" +
            busErrorText(error) + ")");
  }
}

}  // namespace shell
