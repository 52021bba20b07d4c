// Media type values: "type/subtype" followed by optional ";"-separated parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct MediaTypeParameter {
  std::string name;   // lower-cased
  std::string value;  // unquoted
};

struct MediaType {
  std::string type;     // lower-cased
  std::string subtype;  // lower-cased
  std::vector<MediaTypeParameter> parameters;
};

// Nothing when the text is no media type: missing or non-token type or subtype, a parameter without
// "=" or value, a repeated parameter name, or an unterminated quoted value.
std::optional<MediaType> parseMediaType(std::string_view text);

// "type/subtype; name=value; ...", values quoted where they are not tokens.
std::string formatMediaType(const MediaType& mediaType);

}  // namespace server
