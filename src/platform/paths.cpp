// Lexical path rules of both systems; nothing here touches the disk.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/paths.h"

namespace platform {
namespace {

char separatorOf(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

bool isSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

std::size_t skipElement(std::string_view path, std::size_t from, PathStyle style) {
  while (from < path.size() && !isSeparator(path[from], style)) ++from;
  return from;
}

// Length of the Windows volume prefix: a drive "C:" or a share "\\server\share" (either separator).
std::size_t volumeLength(std::string_view path, PathStyle style) {
  if (style != PathStyle::windows) return 0;
  if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) return 2;
  const bool unc = path.size() >= 3 && isSeparator(path[0], style) && isSeparator(path[1], style) &&
                   !isSeparator(path[2], style);
  if (!unc) return 0;
  const std::size_t serverEnd = skipElement(path, 2, style);
  if (serverEnd + 1 >= path.size() || isSeparator(path[serverEnd + 1], style)) return serverEnd;
  return skipElement(path, serverEnd + 1, style);
}

// ".." removes the element before it, is dropped at a root and stays at the start of a relative
// path.
std::vector<std::string_view> cleanElements(std::string_view rest, bool rooted, PathStyle style) {
  std::vector<std::string_view> elements;
  std::size_t at = 0;
  while (at < rest.size()) {
    if (isSeparator(rest[at], style)) {
      ++at;
      continue;
    }
    const std::size_t end = skipElement(rest, at, style);
    const std::string_view element = rest.substr(at, end - at);
    at = end;
    if (element == ".") continue;
    if (element != "..") {
      elements.push_back(element);
    } else if (!elements.empty() && elements.back() != "..") {
      elements.pop_back();
    } else if (!rooted) {
      elements.push_back(element);
    }
  }
  return elements;
}

// A relative first element such as "C:x" would read as a drive once the "." before it is gone.
bool looksLikeDrive(std::string_view element, PathStyle style) {
  return volumeLength(element, style) == 2;
}

std::string cleanOwned(std::string path, PathStyle style) {
  if (style == PathStyle::posix && isCleanPosixPath(path)) return path;
  return cleanPath(path, style);
}

// The UTF-16 units of a UTF-8 text: one for every sequence, two for those beyond U+FFFF.
std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

constexpr std::size_t longPathUnits = 248;

}  // namespace

// Most request paths are clean already, so they skip the work.
bool isCleanPosixPath(std::string_view path) {
  if (path == "/") return true;
  if (path.empty() || path.back() == '/') return false;
  for (std::size_t at = path.front() == '/' ? 1 : 0;;) {
    const std::size_t end = skipElement(path, at, PathStyle::posix);
    const std::string_view element = path.substr(at, end - at);
    if (element.empty() || element == "." || element == "..") return false;
    if (end == path.size()) return true;
    at = end + 1;
  }
}

std::vector<std::string> listEntries(std::string_view list, char separator) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(separator, start);
    const std::string_view entry = list.substr(start, end - start);
    if (!entry.empty()) entries.emplace_back(entry);
    if (end == std::string_view::npos) return entries;
    start = end + 1;
  }
}

std::string extendedLengthPath(std::string_view fullPath) {
  const std::string_view separators = "\\/";
  // No UTF-8 text has fewer bytes than UTF-16 units, so most paths are told apart by their size.
  if (fullPath.size() < longPathUnits || utf16Length(fullPath) < longPathUnits) {
    return std::string(fullPath);
  }
  const bool doubleSeparator = fullPath.size() > 2 &&
                               separators.find(fullPath[0]) != std::string_view::npos &&
                               separators.find(fullPath[1]) != std::string_view::npos;
  if (doubleSeparator && (fullPath[2] == '?' || fullPath[2] == '.')) return std::string(fullPath);
  if (doubleSeparator && volumeLength(fullPath, PathStyle::windows) > 2) {
    return "\\\\?\\UNC\\" + std::string(fullPath.substr(2));
  }
  if (isAbsolutePath(fullPath, PathStyle::windows)) return "\\\\?\\" + std::string(fullPath);
  return std::string(fullPath);
}

std::string cleanPath(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix && isCleanPosixPath(path)) return std::string(path);
  const char separator = separatorOf(style);
  const std::size_t volume = volumeLength(path, style);
  std::string out;
  for (const char c : path.substr(0, volume)) out += isSeparator(c, style) ? separator : c;
  const std::string_view rest = path.substr(volume);
  const bool rooted = !rest.empty() && isSeparator(rest.front(), style);
  const std::vector<std::string_view> elements = cleanElements(rest, rooted, style);
  if (rooted) out += separator;
  if (volume == 0 && !rooted && !elements.empty() && looksLikeDrive(elements.front(), style)) {
    out += '.';
    out += separator;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += separator;
    out += elements[i];
  }
  return out.empty() ? std::string(".") : out;
}

std::string joinPath(std::string_view first, std::string_view second, PathStyle style) {
  if (first.empty()) return second.empty() ? std::string() : cleanPath(second, style);
  if (second.empty()) return cleanPath(first, style);
  std::string joined;
  joined.reserve(first.size() + 1 + second.size());
  joined += first;
  if (isSeparator(first.back(), style)) {
    std::size_t skip = 0;
    while (skip < second.size() && isSeparator(second[skip], style)) ++skip;
    joined += second.substr(skip);
  } else if (first.back() == ':' && volumeLength(first, style) == first.size()) {
    joined += second;
  } else {
    joined += separatorOf(style);
    joined += second;
  }
  return cleanOwned(std::move(joined), style);
}

std::string joinCleanPaths(std::string_view first, std::string_view second, PathStyle style) {
  if (first.empty() || second.empty()) return joinPath(first, second, style);
  const char separator = separatorOf(style);
  const bool between = !isSeparator(first.back(), style) &&
                       !(first.back() == ':' && volumeLength(first, style) == first.size());
  std::string joined;
  joined.reserve(first.size() + 1 + second.size());
  joined += first;
  if (between) joined += separator;
  const std::size_t start = joined.size();
  joined += second;
  if (style == PathStyle::windows) std::replace(joined.begin() + start, joined.end(), '/', '\\');
  return joined;
}

std::string parentPath(std::string_view path, PathStyle style) {
  const std::string cleaned = cleanPath(path, style);
  const std::size_t volume = volumeLength(cleaned, style);
  const std::size_t last = cleaned.find_last_of(separatorOf(style));
  if (last == std::string::npos || last < volume) {
    return volume > 0 ? cleaned.substr(0, volume) : std::string(".");
  }
  if (last == volume) return cleaned.substr(0, volume + 1);
  return cleaned.substr(0, last);
}

bool isAbsolutePath(std::string_view path, PathStyle style) {
  const std::size_t volume = volumeLength(path, style);
  if (style == PathStyle::posix) return !path.empty() && path.front() == '/';
  if (volume == 0) return false;
  if (volume > 2) return true;
  return path.size() > 2 && isSeparator(path[2], style);
}

}  // namespace platform
