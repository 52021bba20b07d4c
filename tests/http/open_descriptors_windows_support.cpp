#include "open_descriptors.h"

namespace testsupport {

// Windows has no descriptor limit to lift, and its handle count mixes in threads and events that
// the runtime keeps, so it cannot tell a leaked socket apart.
void raiseDescriptorLimit() {}
bool canCountDescriptors() { return false; }
std::size_t openDescriptors() { return 0; }

}  // namespace testsupport
