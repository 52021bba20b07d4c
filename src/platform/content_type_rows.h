// The content types that the system registers for file-name extensions, read once.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ContentTypeRow {
  std::string name;   // the extension as registered, leading dot included
  std::string value;  // the type as registered
};

// In the order the system gives them; none when the system's list cannot be read. On Windows these
// are the "Content Type" values under HKEY_CLASSES_ROOT, elsewhere the rows of /etc/mime.types.
std::vector<ContentTypeRow> systemContentTypeRows();

}  // namespace platform
