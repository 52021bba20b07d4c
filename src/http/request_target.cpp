#include "http/request_target.h"

#include <algorithm>

#include "http/field_syntax.h"
#include "platform/ascii.h"

namespace http {
namespace {

bool hasOnlyVisibleBytes(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

// "scheme://authority" at the front; returns what follows the authority.
std::optional<std::string_view> afterSchemeAndAuthority(std::string_view target) {
  std::size_t colon = target.find("://");
  if (colon == std::string_view::npos || !isScheme(target.substr(0, colon))) return std::nullopt;
  std::string_view rest = target.substr(colon + 3);
  std::size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  for (char c : authority) {
    if (c != '@' && !isValidHostValue(std::string_view(&c, 1))) return std::nullopt;
  }
  return end == std::string_view::npos ? std::string_view{} : rest.substr(end);
}

void splitQuery(std::string_view pathAndQuery, TargetParts& parts) {
  std::size_t question = pathAndQuery.find('?');
  parts.rawPath = pathAndQuery.substr(0, question);
  if (question != std::string_view::npos) parts.rawQuery = pathAndQuery.substr(question + 1);
}

// Every "%" followed by two hexadecimal digits.
bool hasValidEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size()) return false;
    if (platform::hexValue(text[i + 1]) < 0 || platform::hexValue(text[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

}  // namespace

bool isScheme(std::string_view text) {
  if (text.empty() || !platform::isAsciiLetter(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return platform::isAsciiAlnum(c) || c == '+' || c == '-' || c == '.';
  });
}

std::optional<std::string> percentDecode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  if (!hasValidEscapes(text)) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      out.push_back(static_cast<char>(platform::hexValue(text[i + 1]) * 16 +
                                      platform::hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<TargetParts> parseTarget(std::string_view target, std::string_view method) {
  if (target.empty() || !hasOnlyVisibleBytes(target)) return std::nullopt;
  TargetParts parts;
  if (target == "*") {
    parts.form = TargetForm::asterisk;
    parts.rawPath = target;
    return parts;
  }
  if (target.front() == '/') {
    parts.form = TargetForm::origin;
    splitQuery(target, parts);
  } else if (method == "CONNECT") {
    if (!isValidHostValue(target)) return std::nullopt;
    parts.form = TargetForm::authority;
    return parts;
  } else {
    std::optional<std::string_view> rest = afterSchemeAndAuthority(target);
    if (!rest) return std::nullopt;
    parts.form = TargetForm::absolute;
    splitQuery(*rest, parts);
  }
  if (!hasValidEscapes(parts.rawPath)) return std::nullopt;
  return parts;
}

}  // namespace http
