#include <fstream>
#include <sstream>

#include "platform/content_type_rows.h"
#include "platform/mime_types_file.h"

namespace platform {

std::vector<ContentTypeRow> systemContentTypeRows() {
  std::ifstream file("/etc/mime.types", std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return parseMimeTypes(text.str());
}

}  // namespace platform
