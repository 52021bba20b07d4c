// The process environment.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value, or nothing when it is not set. On Windows the name matches regardless of
// case.
std::optional<std::string> environmentVariable(const std::string& name);

}  // namespace platform
