#include "server/relative_reference.h"

#include "platform/ascii.h"

namespace server {
namespace {

bool keptAsIs(char c) {
  return platform::isAsciiAlnum(c) ||
         std::string_view("-_.~$&+,/:;=@").find(c) != std::string_view::npos;
}

}  // namespace

std::string relativeReference(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() + 2);
  if (path.substr(0, path.find('/')).find(':') != std::string_view::npos) out += "./";
  for (const char c : path) {
    if (keptAsIs(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
  }
  return out;
}

}  // namespace server
