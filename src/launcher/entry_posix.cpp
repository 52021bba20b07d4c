// The Linux entry point. Other tasks may still run when start-up ends, so the process ends at once
// instead of unwinding static state under them.
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "launcher/main.h"

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define OSTREL_LEAK_CHECK 1
#endif
#endif

#ifdef OSTREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

int main() {
  // A peer that goes away mid-answer is an error on its connection alone: sendfile, unlike send,
  // cannot be told not to raise the signal. Programs started from here get it back at its default.
  std::signal(SIGPIPE, SIG_IGN);
  const int status = launcher::main();
  std::fflush(nullptr);
#ifdef OSTREL_LEAK_CHECK
  // _exit skips the leak check the sanitizer runs at exit; a leak ends the process with its report.
  __lsan_do_leak_check();
#endif
  _exit(status);
}
