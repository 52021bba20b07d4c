#include "http/field_syntax.h"

#include <array>

#include "platform/ascii.h"

namespace http {
namespace {

constexpr std::array<bool, 256> table(std::string_view extra, bool alnum) {
  std::array<bool, 256> t{};
  if (alnum) {
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  }
  for (char c : extra) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr auto tokenChars = table("!#$%&'*+-.^_`|~", true);
constexpr auto hostChars = table("-._~!$&'()*+,;=:[]%", true);

}  // namespace

bool isTokenChar(unsigned char c) { return tokenChars[c]; }

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!tokenChars[c]) return false;
  }
  return true;
}

bool isQuotedTextChar(unsigned char c) {
  return c == '\t' || c == ' ' || (c >= 0x21 && c != '"' && c != '\\' && c != 0x7f);
}

bool isValidFieldValue(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool isValidHostValue(std::string_view value) {
  for (unsigned char c : value) {
    if (!hostChars[c]) return false;
  }
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool hasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (platform::equalsIgnoreCase(trimBlanks(item), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace http
