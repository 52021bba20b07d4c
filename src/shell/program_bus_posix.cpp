#include "shell/program_bus_posix.h"

#include "shell/dbus_message_posix.h"
#include "shell/icon_presence_posix.h"
#include "shell/tray.h"
#include "shell/tray_core.h"

namespace shell {
namespace {

constexpr char programWhose[] = "the program's";

int show(sd_bus_message* call, void*, sd_bus_error*) {
  showAgain(sd_bus_message_get_bus(call));
  return sd_bus_reply_method_return(call, "");
}

// The answer is queued first: the quit, in a task of its own since it waits for this loop to leave
// the bus, sends it on the way out.
int quit(sd_bus_message* call, void*, sd_bus_error*) {
  const int answered = sd_bus_reply_method_return(call, "");
  startTrayTask(quitTray);
  return answered;
}

const sd_bus_vtable programVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Show", "", "", show, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", quit, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

}  // namespace

int serveProgramBus(sd_bus* bus) {
  if (const int served = sd_bus_add_object_vtable(bus, nullptr, programPath, programInterface,
                                                  programVtable, nullptr);
      served < 0) {
    return served;
  }
  return sd_bus_request_name_async(bus, nullptr, programBusName, 0, nameRequested<programWhose>,
                                   nullptr);
}

}  // namespace shell
