// The text of a mime.types file: "type/subtype ext1 ext2 ..." per line, "#" starting a comment.
#pragma once

#include <string_view>
#include <vector>

#include "platform/content_type_rows.h"

namespace platform {

// One (".ext", "type/subtype") row per extension, in the order of the file.
std::vector<ContentTypeRow> parseMimeTypes(std::string_view text);

}  // namespace platform
