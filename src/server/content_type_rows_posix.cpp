#include <fstream>
#include <sstream>

#include "server/content_type_rows.h"
#include "server/mime_types_file.h"

namespace server {

std::vector<ContentTypeRow> systemContentTypeRows() {
  std::ifstream file("/etc/mime.types", std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return parseMimeTypes(text.str());
}

}  // namespace server
