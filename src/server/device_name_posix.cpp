#include "server/device_name.h"

namespace server {

bool resolvesToDevice(std::string_view) { return false; }

}  // namespace server
