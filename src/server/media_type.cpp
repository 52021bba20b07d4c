#include "server/media_type.h"

#include <algorithm>
#include <cstddef>

#include "http/field_syntax.h"
#include "platform/ascii.h"

namespace server {
namespace {

void skipSpace(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

std::string_view takeToken(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && http::isTokenChar(static_cast<unsigned char>(text[length]))) {
    ++length;
  }
  const std::string_view token = text.substr(0, length);
  text.remove_prefix(length);
  return token;
}

// A quoted string at the front of `text`, backslash escapes resolved.
std::optional<std::string> takeQuoted(std::string_view& text) {
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') {
      text.remove_prefix(i + 1);
      return value;
    }
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return std::nullopt;
}

std::optional<std::string> takeValue(std::string_view& text) {
  if (!text.empty() && text.front() == '"') return takeQuoted(text);
  const std::string_view token = takeToken(text);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

bool hasParameter(const MediaType& mediaType, std::string_view name) {
  return std::any_of(mediaType.parameters.begin(), mediaType.parameters.end(),
                     [name](const MediaTypeParameter& p) { return p.name == name; });
}

// One "; name=value" step; an empty step (";;" or a trailing ";") is allowed.
bool takeParameter(std::string_view& text, MediaType& mediaType) {
  if (text.empty() || text.front() != ';') return false;
  text.remove_prefix(1);
  skipSpace(text);
  if (text.empty() || text.front() == ';') return true;
  const std::string name = platform::asciiLowerCase(takeToken(text));
  if (name.empty() || text.empty() || text.front() != '=') return false;
  text.remove_prefix(1);
  std::optional<std::string> value = takeValue(text);
  if (!value || hasParameter(mediaType, name)) return false;
  mediaType.parameters.push_back({name, std::move(*value)});
  skipSpace(text);
  return true;
}

std::string quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<MediaType> parseMediaType(std::string_view text) {
  skipSpace(text);
  MediaType mediaType;
  mediaType.type = platform::asciiLowerCase(takeToken(text));
  if (mediaType.type.empty() || text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  mediaType.subtype = platform::asciiLowerCase(takeToken(text));
  if (mediaType.subtype.empty()) return std::nullopt;
  skipSpace(text);
  while (!text.empty()) {
    if (!takeParameter(text, mediaType)) return std::nullopt;
  }
  return mediaType;
}

std::string formatMediaType(const MediaType& mediaType) {
  std::string out = mediaType.type + "/" + mediaType.subtype;
  for (const MediaTypeParameter& p : mediaType.parameters) {
    out += "; " + p.name + "=" + (http::isToken(p.value) ? p.value : quoted(p.value));
  }
  return out;
}

}  // namespace server
