#include "server/enforced_types.h"

#include <algorithm>
#include <string>

#include "server/lower_case.h"

namespace server {
namespace {

// The JavaScript MIME type essences that the WHATWG MIME Sniffing standard lists.
bool isJavaScript(const std::string& essence) {
  static constexpr std::string_view names[] = {"application/ecmascript",
                                               "application/javascript",
                                               "application/x-ecmascript",
                                               "application/x-javascript",
                                               "text/ecmascript",
                                               "text/javascript",
                                               "text/javascript1.0",
                                               "text/javascript1.1",
                                               "text/javascript1.2",
                                               "text/javascript1.3",
                                               "text/javascript1.4",
                                               "text/javascript1.5",
                                               "text/jscript",
                                               "text/livescript",
                                               "text/x-ecmascript",
                                               "text/x-javascript"};
  return std::find(std::begin(names), std::end(names), essence) != std::end(names);
}

// A JSON MIME type by that standard: a "+json" subtype, application/json or text/json.
bool isJson(const MediaType& type) {
  return type.subtype.ends_with("+json") ||
         (type.subtype == "json" && (type.type == "application" || type.type == "text"));
}

}  // namespace

bool acceptedForRole(std::string_view extension, const MediaType& type) {
  const std::string name = lowerCase(extension);
  const std::string essence = type.type + "/" + type.subtype;
  if (name == ".css") return essence == "text/css";
  if (name == ".js" || name == ".mjs") return isJavaScript(essence);
  if (name == ".wasm") return essence == "application/wasm";
  if (name == ".json") return isJson(type);
  if (name == ".svg") return essence == "image/svg+xml";
  if (name == ".html" || name == ".htm") return essence == "text/html";
  return true;
}

}  // namespace server
