#include "platform/device_name.h"

namespace platform {

bool resolvesToDevice(std::string_view) { return false; }

}  // namespace platform
