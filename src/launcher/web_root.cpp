#include "launcher/web_root.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace launcher {

std::vector<std::string> webRootCandidates(const WebRootSources& sources) {
  std::vector<std::string> candidates;
  if (sources.variable && !sources.variable->empty()) candidates.push_back(*sources.variable);
  if (sources.executable) {
    const std::string folder = platform::parentPath(*sources.executable);
    candidates.push_back(platform::joinPath(folder, webFolderName));
    candidates.push_back(folder);
  }
  if (sources.currentDirectory) {
    candidates.push_back(platform::joinPath(*sources.currentDirectory, webFolderName));
    candidates.push_back(*sources.currentDirectory);
  }
  return candidates;
}

platform::Result<std::string> chooseWebRoot(
    const WebRootSources& sources, const std::function<bool(const std::string&)>& fileExists,
    const std::function<platform::Result<std::string>(const std::string&)>& absolutePath) {
  for (const std::string& candidate : webRootCandidates(sources)) {
    if (!fileExists(platform::joinPath(candidate, mainPageName))) continue;
    auto absolute = absolutePath(candidate);
    return absolute ? absolute.value() : candidate;
  }
  return platform::Error{webRootNotFound};
}

platform::Result<std::string> findWebRoot() {
  const WebRootSources sources{platform::environmentVariable(webRootVariable),
                               platform::executablePath(), platform::currentDirectory()};
  return chooseWebRoot(sources, platform::fileExists, platform::absolutePath);
}

}  // namespace launcher
