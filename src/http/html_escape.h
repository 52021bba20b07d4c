// Text placed inside HTML: the five characters that could end an element or an attribute.
#pragma once

#include <string>
#include <string_view>

namespace http {

// "&", "<", ">", '"' and "'" as "&amp;", "&lt;", "&gt;", "&#34;" and "&#39;".
std::string escapeHtml(std::string_view text);

// Text for an attribute value that holds no quote or angle bracket, such as an encoded address:
// "&" as "&amp;" only where an HTML parser would otherwise read a character reference there
// ("&copy.txt" would read as a copyright sign, "&lt;x" as "<x"), every other byte as it is
// ("x&y.txt" stays, as a parser reads it so).
std::string escapeReferencesInAttribute(std::string_view text);

}  // namespace http
