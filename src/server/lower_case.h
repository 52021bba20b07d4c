// Lower-casing of UTF-8 text, for file-name extensions.
#pragma once

#include <string>
#include <string_view>

namespace server {

// ASCII letters, and every other code point by its simple Unicode lower-case mapping. Bytes that
// are not valid UTF-8 are kept as they are.
std::string lowerCase(std::string_view text);

}  // namespace server
