// The tray's texts as the desktop's bus protocols take them.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// A text for a field that may hold markup: its own angle brackets and ampersands written as such.
std::string markupText(std::string_view text);

// The tooltip's title and body: its first line, and the rest.
struct TooltipLines {
  std::string title;
  std::string body;
};

TooltipLines tooltipLines(const std::string& text);

}  // namespace shell
