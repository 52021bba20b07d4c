// The Linux entry point. Other tasks may still run when start-up ends, so the process ends at once
// instead of unwinding static state under them.
#include <cstdio>

#include <unistd.h>

#include "launcher/main.h"

int main() {
  const int status = launcher::main();
  std::fflush(nullptr);
  _exit(status);
}
