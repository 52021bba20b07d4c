// Path texts (UTF-8) and the process's own locations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// True when cleanPath would give a POSIX path back as it is.
bool isCleanPosixPath(std::string_view path);

// The entries of a list such as PATH or XDG_DATA_DIRS, in order, the empty ones left out.
std::vector<std::string> listEntries(std::string_view list, char separator);

// One separator between the parts (none after a Windows drive colon "C:"; when the first part ends
// in a separator, the second part's leading separators go instead), then cleanPath. An empty part
// is ignored.
std::string joinPath(std::string_view first, std::string_view second,
                     PathStyle style = nativePathStyle);

// joinPath for parts that are clean already, the second one relative (no "." or ".." element, no
// empty one): the result is clean without a look at its elements.
std::string joinCleanPaths(std::string_view first, std::string_view second,
                           PathStyle style = nativePathStyle);

// The folder part of a path, cleaned; a root stays itself.
std::string parentPath(std::string_view path, PathStyle style = nativePathStyle);

// Windows: a drive with its root (C:\ ...) or a share (\\server\share ...); posix: a leading "/".
bool isAbsolutePath(std::string_view path, PathStyle style = nativePathStyle);

// A full Windows path as the file API takes it: when it is too long for the plain form (248 UTF-16
// units or more, the limit of a folder's path), a drive path gains the prefix \\?\ and a share
// path \\?\UNC\ in place of its leading separators; a shorter path, a relative one and one in a
// device form already (\\?\, \\.\) stay as they are. Windows does not clean a prefixed path,
// so the caller hands it a cleaned one.
std::string extendedLengthPath(std::string_view fullPath);

#ifdef _WIN32
// The path to hand to the file API (CreateFileW, FindFirstFileExW): a short absolute path as it is;
// any other resolved against the current directory and cleaned by Windows' own rules (trailing dots
// and spaces included), then put in the form above when that is long. Nothing when it holds a zero
// character.
std::optional<std::wstring> fileApiPath(const std::string& path);
#endif

// Resolved against the current directory, then cleaned.
Result<std::string> absolutePath(const std::string& path);

std::optional<std::string> executablePath();
std::optional<std::string> currentDirectory();

}  // namespace platform
