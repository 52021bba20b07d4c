// The Windows entry point of the windowed program; arguments are ignored. Other tasks may still run
// when start-up ends, so the process ends at once instead of unwinding static state under them.
#include <windows.h>

#include <cstdio>

#include "launcher/main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const int status = launcher::main();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(status));
}
