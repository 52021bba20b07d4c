// Starting other programs without waiting for them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

// Where a program name is looked for, as the Windows command interpreter's start rules have it.
struct ProgramSearch {
  std::string currentDirectory;
  bool searchCurrentDirectory = true;  // false when NoDefaultCurrentDirectoryInExePath exists
  std::optional<std::string> path;     // PATH
  std::optional<std::string> pathExt;  // PATHEXT
  std::function<bool(const std::string&)> isFile;  // exists and is not a directory
  std::function<bool(const std::string&, const std::string&)> isSameFile;  // one file, two paths
};

// The search as this process's environment sets it, with fileExists and sameFile as the file tests.
ProgramSearch programSearchFromEnvironment();

// The path to start for a bare name, or an error when nothing usable matches. A match in the
// current directory is refused unless the first match through PATH is that very file, and so is a
// match through a relative PATH entry. A name holding a drive colon, slash or backslash is tried as
// it stands.
Result<std::string> findWindowsProgram(std::string_view name, const ProgramSearch& search);

// Arguments quoted by the usual Windows rules and joined by single blanks.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

// Runs `program` (found through PATH; on Windows by findWindowsProgram) with `arguments`, standard
// streams on the null device, its window hidden on Windows; does not wait, and leaves no zombie.
// The first argument is the program's own name.
Result<void> startDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
