// The process-wide table from file-name extension (leading dot included) to Content-Type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/content_type_rows.h"

namespace server {

// The type a system row contributes, or nothing when the row is skipped: a name that is no
// extension, a value that is no media type, or one that a browser refuses for a file of that
// extension (".css" as anything but text/css, for one). A "text/" value without a charset gains
// charset=utf-8.
std::optional<std::string> registeredContentType(std::string_view name, std::string_view value);

class ContentTypeTable {
 public:
  // The built-in rows, overlaid in order by the system rows that pass registeredContentType, each
  // stored under its name as spelled and lower-cased.
  static ContentTypeTable build(const std::vector<platform::ContentTypeRow>& systemRows);

  // Looked up as spelled, then lower-cased. The type lives as long as the table.
  std::optional<std::string_view> find(std::string_view extension) const;

 private:
  // Looked up by views of the name, without a copy of it. Extensions are a few bytes, for which
  // FNV-1a is quicker than the library's hash of longer texts.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      std::uint64_t hash = 14695981039346656037u;
      for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
      return static_cast<std::size_t>(hash);
    }
  };
  std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> types_;
};

// The table of this process, built from the system's rows on first use; later calls only read it.
const ContentTypeTable& contentTypeTable();

}  // namespace server
