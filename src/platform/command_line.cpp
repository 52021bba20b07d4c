// Writing arguments as one Windows command line that the C runtime splits back into the same list.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {
namespace {

std::string quoteArgument(const std::string& argument) {
  if (argument.empty()) return "\"\"";
  const bool quoted = argument.find_first_of(" \t") != std::string::npos;
  std::string out;
  if (quoted) out += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // A run of backslashes is literal unless a quote follows: then each is doubled, the quote
      // escaped.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  if (quoted) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

}  // namespace

std::string windowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += quoteArgument(arguments[i]);
  }
  return line;
}

}  // namespace platform
