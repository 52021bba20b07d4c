// Text placed inside HTML: the five characters that could end an element or an attribute.
#pragma once

#include <string>
#include <string_view>

namespace http {

// "&", "<", ">", '"' and "'" as "&amp;", "&lt;", "&gt;", "&#34;" and "&#39;".
std::string escapeHtml(std::string_view text);

}  // namespace http
