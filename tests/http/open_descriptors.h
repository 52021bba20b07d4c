// Counting the process's open descriptors, to show that serving leaves none behind.
#pragma once

#include <cstddef>

namespace testsupport {

// Lifts the soft limit on open descriptors to the hard limit, for tests with many connections.
void raiseDescriptorLimit();
bool canCountDescriptors();
std::size_t openDescriptors();

}  // namespace testsupport
