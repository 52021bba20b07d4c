// Path texts (UTF-8) and the process's own locations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// The join and clean rules of both systems are pure text operations, so both are testable on any
// host.
enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle nativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::posix;
#endif

// Lexical clean: on Windows "/" becomes "\", runs of separators become one, "." elements go, ".."
// removes the element before it (dropped at a root, kept at the start of a relative path), and a
// trailing separator goes unless the path is a root.
std::string cleanPath(std::string_view path, PathStyle style = nativePathStyle);

// One separator between the parts (none after a Windows drive colon "C:"; when the first part ends
// in a separator, the second part's leading separators go instead), then cleanPath. An empty part
// is ignored.
std::string joinPath(std::string_view first, std::string_view second,
                     PathStyle style = nativePathStyle);

// The folder part of a path, cleaned; a root stays itself.
std::string parentPath(std::string_view path, PathStyle style = nativePathStyle);

// Windows: a drive with its root (C:\ ...) or a share (\\server\share ...); posix: a leading "/".
bool isAbsolutePath(std::string_view path, PathStyle style = nativePathStyle);

// Resolved against the current directory, then cleaned.
Result<std::string> absolutePath(const std::string& path);

std::optional<std::string> executablePath();
std::optional<std::string> currentDirectory();

}  // namespace platform
