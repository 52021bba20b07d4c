// Random bytes from the system's CSPRNG.
#pragma once

#include <cstddef>

#include "platform/result.h"

namespace platform {

Result<void> randomBytes(void* buffer, std::size_t size);

}  // namespace platform
