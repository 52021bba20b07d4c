#include "server/content_types.h"

#include <algorithm>
#include <utility>

#include "server/enforced_types.h"
#include "server/lower_case.h"
#include "server/media_type.h"

namespace server {
namespace {

constexpr std::pair<const char*, const char*> builtInRows[] = {
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".wasm", "application/wasm"},
    {".webp", "image/webp"},
    {".xml", "text/xml; charset=utf-8"},
};

bool hasCharset(const MediaType& mediaType) {
  return std::any_of(mediaType.parameters.begin(), mediaType.parameters.end(),
                     [](const MediaTypeParameter& p) { return p.name == "charset"; });
}

}  // namespace

std::optional<std::string> registeredContentType(std::string_view name, std::string_view value) {
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  std::optional<MediaType> mediaType = parseMediaType(value);
  if (!mediaType || !acceptedForRole(name, *mediaType)) return std::nullopt;
  if (!value.starts_with("text/") || hasCharset(*mediaType)) return std::string(value);
  mediaType->parameters.push_back({"charset", "utf-8"});
  return formatMediaType(*mediaType);
}

ContentTypeTable ContentTypeTable::build(const std::vector<platform::ContentTypeRow>& systemRows) {
  ContentTypeTable table;
  for (const auto& [name, type] : builtInRows) table.types_[name] = type;
  for (const platform::ContentTypeRow& row : systemRows) {
    std::optional<std::string> type = registeredContentType(row.name, row.value);
    if (!type) continue;
    table.types_[row.name] = *type;
    table.types_[lowerCase(row.name)] = std::move(*type);
  }
  return table;
}

std::optional<std::string_view> ContentTypeTable::find(std::string_view extension) const {
  auto found = types_.find(extension);
  if (found == types_.end()) found = types_.find(lowerCase(extension));
  if (found == types_.end()) return std::nullopt;
  return found->second;
}

const ContentTypeTable& contentTypeTable() {
  static const ContentTypeTable table = ContentTypeTable::build(platform::systemContentTypeRows());
  return table;
}

}  // namespace server
