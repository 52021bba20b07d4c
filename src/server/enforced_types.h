// The file types that a browser checks against the role in which a page uses the file: a style
// sheet, a script or module, WebAssembly, JSON, an SVG image, a page. A file of one of those
// extensions served with another type is refused or shown wrongly, so a type that the system
// registers for it is taken only when the browser accepts it for that role.
#pragma once

#include <string_view>

#include "server/media_type.h"

namespace server {

// False when `extension` (compared lower-cased) is one of those whose type a browser enforces and
// the type/subtype of `type` is not one it accepts there; true otherwise, parameters aside.
bool acceptedForRole(std::string_view extension, const MediaType& type);

}  // namespace server
