#include "platform/mime_types_file.h"

#include <cstddef>
#include <string>
#include <utility>

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

void addLine(std::string_view line, std::vector<ContentTypeRow>& rows) {
  line = line.substr(0, line.find('#'));
  const std::vector<std::string_view> parts = words(line);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string extension = ".";
    extension += parts[i];
    rows.push_back({std::move(extension), std::string(parts[0])});
  }
}

}  // namespace

std::vector<ContentTypeRow> parseMimeTypes(std::string_view text) {
  std::vector<ContentTypeRow> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    addLine(text.substr(0, end), rows);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return rows;
}

}  // namespace platform
