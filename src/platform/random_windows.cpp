// Random bytes from the system's preferred generator.
#include <windows.h>
// bcrypt.h needs the types that windows.h defines.
#include <bcrypt.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/random.h"

namespace platform {

Result<void> randomBytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ULONG chunk = size < 0x7FFFFFFF ? static_cast<ULONG>(size) : 0x7FFFFFFF;
    const NTSTATUS status = BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      return Error{std::string("BCryptGenRandom: status ") + code};
    }
    out += chunk;
    size -= chunk;
  }
  return {};
}

}  // namespace platform
