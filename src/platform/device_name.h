// Whether the system takes a single path element for a device rather than a file.
#pragma once

#include <string_view>

namespace platform {

// On Windows: the element alone resolves to a "\\.\" device path. Elsewhere no name is a device.
bool resolvesToDevice(std::string_view element);

}  // namespace platform
