// Random bytes from the kernel.
#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "platform/random.h"
#include "platform/system_error.h"

namespace platform {

Result<void> randomBytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t count = getrandom(out, size, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Error{"getrandom: " + systemErrorText(errno)};
    }
    out += count;
    size -= static_cast<std::size_t>(count);
  }
  return {};
}

}  // namespace platform
