// The process environment on Linux.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  // Cut at a zero character the name would ask for another variable.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace platform
