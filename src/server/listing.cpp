#include "server/listing.h"

#include <algorithm>
#include <string_view>

#include "http/html_escape.h"
#include "server/relative_reference.h"

namespace server {
namespace {

void appendLine(std::string& out, const platform::DirectoryEntry& entry) {
  std::string name = entry.name;
  if (entry.isDirectory) name += '/';
  // Character references in the attribute are decoded before the address is read: "&copy"
  // would lead to a copyright sign.
  out += "<a href=\"";
  out += http::escapeReferencesInAttribute(relativeReference(name));
  out += "\">";
  out += http::escapeHtml(name);
  out += "</a>\n";
}

}  // namespace

std::string renderListing(std::vector<platform::DirectoryEntry> entries) {
  // std::string compares as unsigned bytes, so this is the byte order of the UTF-8 names.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::string body = "<pre>\n";
  for (const platform::DirectoryEntry& entry : entries) appendLine(body, entry);
  body += "</pre>\n";
  body.shrink_to_fit();
  return body;
}

}  // namespace server
