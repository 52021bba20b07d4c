#include "shell/running_copy.h"

namespace shell {

// The notification area is always there on Windows, and with it the running copy's icon.
void showRunningCopy() {}

}  // namespace shell
