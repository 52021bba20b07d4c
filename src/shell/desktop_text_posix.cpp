#include "shell/desktop_text_posix.h"

namespace shell {

// (The HTTP layer's escapeHtml does as much, but the shell does not stand on that layer.)
std::string markupText(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

TooltipLines tooltipLines(const std::string& text) {
  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) return {text, ""};
  return {text.substr(0, lineEnd), text.substr(lineEnd + 1)};
}

}  // namespace shell
