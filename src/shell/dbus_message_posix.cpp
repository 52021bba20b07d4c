#include "shell/dbus_message_posix.h"

#include <cstdlib>

namespace shell {

bool readStrings(sd_bus_message* message, std::vector<std::string>& strings) {
  char** read = nullptr;
  if (sd_bus_message_read_strv(message, &read) < 0) return false;
  for (char** each = read; each != nullptr && *each != nullptr; ++each) {
    strings.emplace_back(*each);
    std::free(*each);
  }
  std::free(read);
  return true;
}

int sendReply(sd_bus_message* reply, int built) {
  const int sent = built < 0 ? built : sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return sent;
}

}  // namespace shell
