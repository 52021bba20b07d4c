// How many receives of bytes from peers the calling thread has made. A request whose last bytes
// came with the receive that made the count R, and a look at a file made when the count was
// S >= R, happened in that order: the look saw every change that was complete before the request
// was sent. So one look can serve every request that arrived before it, on that thread.
#pragma once

#include <cstdint>

namespace platform {

// The receive of a request that is not known: whatever serves it is looked at anew.
inline constexpr std::uint64_t unknownReceive = UINT64_MAX;

// Counts one more receive on this thread; the count after it.
std::uint64_t countReceive();
std::uint64_t receivesSoFar();

}  // namespace platform
