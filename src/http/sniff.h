// Content sniffing by the WHATWG MIME Sniffing rules, as used by the file answers and by the server
// for bodies whose type the handler left open.
#pragma once

#include <string>
#include <string_view>

namespace http {

// The type for up to the first 512 bytes of a body: "text/html; charset=utf-8" for recognised HTML,
// "text/plain; charset=utf-8" for text without binary bytes (an empty body too), a matched
// signature's type, or "application/octet-stream".
std::string sniffContentType(std::string_view head);

}  // namespace http
