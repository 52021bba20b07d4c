// Building and reading sd-bus messages in straight lines: the first failure is kept and every later
// step is skipped, so a message is checked once at the end.
#pragma once

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shell {

class BusWriter {
 public:
  explicit BusWriter(sd_bus_message* message) : message_(message) {}

  template <class... Values>
  BusWriter& append(const char* types, Values... values) {
    if (result_ >= 0) result_ = sd_bus_message_append(message_, types, values...);
    return *this;
  }
  BusWriter& bytes(const void* data, std::size_t size) {
    if (result_ >= 0) result_ = sd_bus_message_append_array(message_, 'y', data, size);
    return *this;
  }
  BusWriter& int32s(std::span<const std::int32_t> values) {
    if (result_ >= 0) {
      result_ = sd_bus_message_append_array(message_, 'i', values.data(), values.size_bytes());
    }
    return *this;
  }
  BusWriter& open(char type, const char* contents) {
    if (result_ >= 0) result_ = sd_bus_message_open_container(message_, type, contents);
    return *this;
  }
  BusWriter& close() {
    if (result_ >= 0) result_ = sd_bus_message_close_container(message_);
    return *this;
  }
  // Zero, or the first failure as a negative error number.
  int result() const { return result_ < 0 ? result_ : 0; }

 private:
  sd_bus_message* message_;
  int result_ = 0;
};

// Reads an array of strings ("as"); nothing on failure.
bool readStrings(sd_bus_message* message, std::vector<std::string>& strings);

// Sends `reply` and releases it; the result of the send, or the failure that came before it.
int sendReply(sd_bus_message* reply, int built);

}  // namespace shell
