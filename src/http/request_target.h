// The request target in its four forms, split into escaped path and query; percent-decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

enum class TargetForm { origin, absolute, authority, asterisk };

struct TargetParts {
  TargetForm form = TargetForm::origin;
  std::string_view rawPath;  // escapes kept, no query
  std::string_view rawQuery;
};

// Nothing when the target is none of the forms a request may use (authority form only for CONNECT),
// holds a control byte, a blank or DEL, or its path has an invalid percent-escape.
std::optional<TargetParts> parseTarget(std::string_view target, std::string_view method);

// A URI scheme: a letter, then letters, digits, "+", "-" or ".".
bool isScheme(std::string_view text);

// Every "%XX" resolved; nothing when an escape is incomplete or not hexadecimal.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace http
