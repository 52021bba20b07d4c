#include "shell/dbus_message_posix.h"

#include <cerrno>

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

}  // namespace shell
