#include "platform/receive_count.h"

namespace platform {
namespace {

thread_local std::uint64_t receives = 0;

}  // namespace

std::uint64_t countReceive() { return ++receives; }

std::uint64_t receivesSoFar() { return receives; }

}  // namespace platform
