// How many descriptors the process may hold open at once.
#pragma once

namespace platform {

// Raises the soft limit on open descriptors to the hard limit, so that the connections served at
// once are bounded by what the system allows and not by a session's default (often 1,024). Where
// the system refuses, the limit stays as it was and running short is handled where it happens.
// Windows has no per-process limit on sockets or file handles to raise (only memory and the
// ports of the clients bound them), so it does nothing there.
void raiseDescriptorLimit();

}  // namespace platform
