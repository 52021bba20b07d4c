// Byte classes and small text helpers of the HTTP/1.1 message syntax; ASCII case folding and
// numbers are platform/ascii.h.
#pragma once

#include <string_view>

namespace http {

bool isTokenChar(unsigned char c);
bool isToken(std::string_view text);
// What a quoted string holds unescaped: HTAB, SP, obs-text and the visible characters but the
// quote and the backslash.
bool isQuotedTextChar(unsigned char c);
// A field value may hold any byte but the control characters other than HTAB, and DEL.
bool isValidFieldValue(std::string_view value);
// Letters, digits, the unreserved and sub-delimiter characters, ":", "[", "]" and "%".
bool isValidHostValue(std::string_view value);

// Without leading and trailing blanks and horizontal tabs.
std::string_view trimBlanks(std::string_view text);
// True when the comma-separated list holds `token`, compared without regard to case.
bool hasToken(std::string_view list, std::string_view token);

}  // namespace http
