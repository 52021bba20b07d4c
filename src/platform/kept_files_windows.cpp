// Windows keeps no file open between requests; see the header.
#include "platform/kept_files.h"

namespace platform {

std::optional<KeptFile> reuseKeptFile(const std::string&, std::uint64_t) { return std::nullopt; }

void keepFile(const std::string&, std::shared_ptr<const File>) {}

}  // namespace platform
