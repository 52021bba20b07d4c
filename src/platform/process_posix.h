// Running another program to its end, on systems where a desktop dialog is such a program.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

// Runs `program` (found through PATH) with `arguments`, standard streams on the null device, and
// waits for it in the calling task; its exit status, or an error when it could not be started or
// did not end by itself. The first argument is the program's own name.
Result<int> runToEnd(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
