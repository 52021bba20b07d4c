#include "server/path_mapping.h"

#include <array>
#include <cstddef>

#include "platform/ascii.h"
#include "platform/device_name.h"
#include "platform/paths.h"
#include "platform/utf.h"

namespace server {
namespace {

// COM and LPT take one digit 1 to 9 or one superscript digit 1 to 3.
bool isPortSuffix(std::string_view suffix) {
  static constexpr std::array<std::string_view, 3> superscripts = {"\xC2\xB9", "\xC2\xB2",
                                                                   "\xC2\xB3"};
  if (suffix.size() == 1) return suffix[0] >= '1' && suffix[0] <= '9';
  for (std::string_view superscript : superscripts) {
    if (suffix == superscript) return true;
  }
  return false;
}

bool isReservedBase(std::string_view base) {
  // Every reserved name starts with one of these letters and is 3 to 7 bytes long.
  if (base.size() < 3 || base.size() > 7) return false;
  switch (platform::asciiLower(base[0])) {
    case 'a':
    case 'c':
    case 'l':
    case 'n':
    case 'p':
      break;
    default:
      return false;
  }
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (platform::equalsIgnoreCase(base, name)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view prefix = base.substr(0, 3);
  return (platform::equalsIgnoreCase(prefix, "COM") || platform::equalsIgnoreCase(prefix, "LPT")) &&
         isPortSuffix(base.substr(3));
}

std::string_view baseOf(std::string_view segment) {
  std::string_view base = segment.substr(0, segment.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return base;
}

bool namesDevice(std::string_view segment) {
  const std::string_view base = baseOf(segment);
  if (!isReservedBase(base)) return false;
  // Whether "NUL.txt" or "CON " is a device differs between Windows versions; only the system
  // can tell.
  return base.size() == segment.size() || platform::resolvesToDevice(segment);
}

}  // namespace

bool isRefusedSegment(std::string_view segment) {
  for (const char c : segment) {
    if (c == '\0' || c == '\\' || c == ':') return true;
  }
  return namesDevice(segment);
}

std::optional<std::string> mapIntoRoot(std::string_view root, std::string_view cleanedPath) {
  if (!platform::isValidUtf8(cleanedPath)) return std::nullopt;
  std::string_view rest = cleanedPath;
  if (rest.starts_with('/')) rest.remove_prefix(1);
  for (std::string_view left = rest; !left.empty();) {
    const std::size_t end = left.find('/');
    if (isRefusedSegment(left.substr(0, end))) return std::nullopt;
    left = end == std::string_view::npos ? std::string_view() : left.substr(end + 1);
  }
  return platform::joinCleanPaths(root, rest);
}

}  // namespace server
