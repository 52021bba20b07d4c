// The body of a directory listing: one link per entry, sorted, inside a <pre> block.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace server {

std::string renderListing(std::vector<platform::DirectoryEntry> entries);

}  // namespace server
