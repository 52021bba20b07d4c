// Content sniffing by the WHATWG MIME Sniffing rules, as used by the file answers and by the server
// for bodies whose type the handler left open.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace http {

// Sniffing looks at no more than the first this many bytes of a body.
inline constexpr std::size_t sniffBytes = 512;

// The type for the first sniffBytes of a body: "text/html; charset=utf-8" for recognised HTML,
// "text/plain; charset=utf-8" for text without binary bytes (an empty body too), a matched
// signature's type, or "application/octet-stream".
std::string sniffContentType(std::string_view head);

}  // namespace http
