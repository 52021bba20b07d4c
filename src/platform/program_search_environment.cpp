// The program search as the process's environment and current directory set it.
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace platform {

ProgramSearch programSearchFromEnvironment() {
  ProgramSearch search;
  const std::optional<std::string> current = currentDirectory();
  search.currentDirectory = current.value_or("");
  search.searchCurrentDirectory =
      current.has_value() && !environmentVariable("NoDefaultCurrentDirectoryInExePath").has_value();
  search.path = environmentVariable("PATH");
  search.pathExt = environmentVariable("PATHEXT");
  search.isFile = fileExists;
  search.isSameFile = sameFile;
  return search;
}

}  // namespace platform
