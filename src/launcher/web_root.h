// Which folder is served: the first of five candidates that holds the app's main page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace launcher {

inline constexpr const char* webRootVariable = "OSTREL_GMC_WEBROOT";
inline constexpr const char* webFolderName = "webapp";
inline constexpr const char* mainPageName = "gmc.html";
inline constexpr const char* webRootNotFound =
    "webapp not found (need gmc.html next to the executable in a webapp/ folder)";

// What the search starts from; a source that cannot be had is empty.
struct WebRootSources {
  std::optional<std::string> variable;  // empty text counts as unset
  std::optional<std::string> executable;
  std::optional<std::string> currentDirectory;
};

// In order: the variable, the executable's folder joined with "webapp", that folder, the current
// directory joined with "webapp", the current directory. Repeats are kept.
std::vector<std::string> webRootCandidates(const WebRootSources& sources);

// The first candidate holding "gmc.html", made absolute (unchanged when that fails).
platform::Result<std::string> chooseWebRoot(
    const WebRootSources& sources, const std::function<bool(const std::string&)>& fileExists,
    const std::function<platform::Result<std::string>(const std::string&)>& absolutePath);

platform::Result<std::string> findWebRoot();

}  // namespace launcher
