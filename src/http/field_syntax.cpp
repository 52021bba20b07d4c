#include "http/field_syntax.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// Eight bytes at a time where none is below a blank or DEL, as nearly every value's are; a word
// that may hold one is looked at byte by byte.
bool isValidFieldValue(std::string_view value) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  const auto valid = [](unsigned char c) { return (c >= 0x20 || c == '\t') && c != 0x7f; };
  std::size_t at = 0;
  for (; at + 8 <= value.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, value.data() + at, 8);
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    const std::uint64_t del = word ^ (ones * 0x7f);
    if ((control | ((del - ones) & ~del & highs)) == 0) continue;
    for (std::size_t i = at; i < at + 8; ++i) {
      if (!valid(static_cast<unsigned char>(value[i]))) return false;
    }
  }
  for (; at < value.size(); ++at) {
    if (!valid(static_cast<unsigned char>(value[at]))) return false;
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
