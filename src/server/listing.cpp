#include "server/listing.h"

#include <algorithm>
#include <string_view>

#include "http/html_escape.h"
#include "platform/ascii.h"

namespace server {
namespace {

bool keptInLink(unsigned char c) {
  if (platform::isAsciiAlnum(static_cast<char>(c))) return true;
  return std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

void appendPercentEncoded(std::string& out, std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (keptInLink(byte)) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
}

// A colon before the first slash would make the browser read the link as a scheme.
void appendLink(std::string& out, std::string_view name) {
  const std::string_view firstSegment = name.substr(0, name.find('/'));
  if (firstSegment.find(':') != std::string_view::npos) out += "./";
  appendPercentEncoded(out, name);
}

void appendLine(std::string& out, const platform::DirectoryEntry& entry) {
  std::string name = entry.name;
  if (entry.isDirectory) name += '/';
  out += "<a href=\"";
  appendLink(out, name);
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
