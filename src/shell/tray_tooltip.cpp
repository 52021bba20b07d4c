#include "shell/tray_tooltip.h"

#include "platform/utf.h"

namespace shell {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

std::optional<std::u16string> fitTrayTooltip(std::string_view text) {
  std::optional<std::u16string> units = platform::toUtf16(text);
  if (!units || units->size() < trayTooltipUnits) return units;
  units->resize(trayTooltipUnits - 1);
  if (isHighSurrogate(units->back())) units->pop_back();
  return units;
}

}  // namespace shell
