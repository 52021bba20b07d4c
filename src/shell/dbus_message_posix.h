// Building and reading sd-bus messages in straight lines: the first failure is kept and every later
// step is skipped, so a message is checked once at the end.
#pragma once

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using OwnedMessage = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusWriter {
 public:
  // A writer whose every step is skipped when `made` is already a failure.
  explicit BusWriter(sd_bus_message* message, int made = 0) : message_(message), result_(made) {}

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

// The answer to one method call: made at once, written through writer(), sent at most once by
// send(), released in any case.
class BusReply {
 public:
  explicit BusReply(sd_bus_message* call);
  BusWriter& writer() { return writer_; }
  // The result of the send, or the first failure in making or writing the reply.
  int send();

 private:
  OwnedMessage message_;
  BusWriter writer_;
};

// Calls `each` for every string of an array of strings ("as"), in order, in time linear in the
// message; a negative error number when the message holds no such array.
int readEachString(sd_bus_message* message, const std::function<void(std::string_view)>& each);

// The error's message, or its name where it has none.
std::string busErrorText(const sd_bus_error* error);

// What a NameOwnerChanged signal of the bus itself tells: a name, and its owner before and after
// (empty for none).
struct OwnerChange {
  std::string_view name;
  std::string_view previousOwner;
  std::string_view owner;
};

// The change a signal tells; nothing when it does not come from the bus or does not read as one.
std::optional<OwnerChange> readOwnerChange(sd_bus_message* signal);

// Tells the diagnostics when the answer to a name request is a refusal; `whose` names what the name
// is for ("the item's").
void logNameRefusal(sd_bus_message* reply, std::string_view whose);

// logNameRefusal as the answer handler of sd_bus_request_name_async.
template <const char* whose>
int nameRequested(sd_bus_message* reply, void*, sd_bus_error*) {
  logNameRefusal(reply, whose);
  return 0;
}

using Getter = int (*)(sd_bus_message* reply);

// Adapts a getter that only writes its value to sd-bus's property callback.
template <Getter get>
int property(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  return get(reply);
}

}  // namespace shell
