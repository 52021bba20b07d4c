#include "platform/descriptor_limit.h"

namespace platform {

// Sockets and files are kernel handles here, opened without the C runtime's descriptor table, and
// a process may hold millions of them.
void raiseDescriptorLimit() {}

}  // namespace platform
