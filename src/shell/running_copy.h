// What a second start asks of the copy that serves.
#pragma once

namespace shell {

// Asks the running copy to show itself again where the desktop has no icon of it (on Linux its
// notification, over the session bus). Within half a second, and silent when nothing answers: the
// port may be held by another program.
void showRunningCopy();

}  // namespace shell
