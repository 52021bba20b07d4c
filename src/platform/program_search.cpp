// Finding a program by name the way the Windows command interpreter would, minus the current
// directory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace platform {
namespace {

std::vector<std::string> programExtensions(const std::optional<std::string>& pathExt) {
  if (!pathExt || pathExt->empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> extensions = listEntries(asciiLowerCase(*pathExt), ';');
  for (std::string& extension : extensions) {
    if (extension.front() != '.') extension.insert(extension.begin(), '.');
  }
  return extensions;
}

std::optional<std::string> firstWithExtension(const std::string& base,
                                              const std::vector<std::string>& extensions,
                                              const ProgramSearch& search) {
  for (const std::string& extension : extensions) {
    std::string candidate = base + extension;
    if (search.isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

bool holdsPathSyntax(std::string_view name) {
  return name.find_first_of(":/\\") != std::string_view::npos;
}

Error notFound(std::string_view name, std::string_view why) {
  return Error{"find " + std::string(name) + ": " + std::string(why), ErrorKind::notFound};
}

}  // namespace

Result<std::string> findWindowsProgram(std::string_view name, const ProgramSearch& search) {
  if (!search.isFile) return notFound(name, "no way to test for files");
  const std::vector<std::string> extensions = programExtensions(search.pathExt);
  if (holdsPathSyntax(name)) {
    if (auto found = firstWithExtension(std::string(name), extensions, search)) return *found;
    return notFound(name, "no such program");
  }
  // A match in the current directory never runs as such: only when the first match through PATH is
  // that very file does the PATH match run; otherwise nothing does.
  const std::optional<std::string> inCurrentDirectory =
      search.searchCurrentDirectory
          ? firstWithExtension(joinPath(search.currentDirectory, name, PathStyle::windows),
                               extensions, search)
          : std::nullopt;
  for (const std::string& directory : listEntries(search.path.value_or(""), ';')) {
    auto found =
        firstWithExtension(joinPath(directory, name, PathStyle::windows), extensions, search);
    if (!found) continue;
    if (inCurrentDirectory &&
        !(search.isSameFile && search.isSameFile(*inCurrentDirectory, *found))) {
      return notFound(name, "found in the current directory, not used");
    }
    if (!isAbsolutePath(directory, PathStyle::windows)) {
      return notFound(name, "found under the relative PATH entry " + directory + ", not used");
    }
    return *found;
  }
  if (inCurrentDirectory) return notFound(name, "found only in the current directory, not used");
  return notFound(name, "not found through PATH");
}

}  // namespace platform
