// The process's locations on Windows, and the form of the paths handed to the file API.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/wide_windows.h"

namespace platform {
namespace {

// Calls `fill(buffer, capacity)`, which returns the length written, or the capacity needed when the
// buffer is too small, or 0 on failure; grows the buffer until the text fits.
template <class Fill>
std::optional<std::wstring> growingBuffer(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(std::max<std::size_t>(length, buffer.size() * 2));
  }
}

std::optional<std::wstring> fullPathName(const std::wstring& path) {
  return growingBuffer([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

}  // namespace

std::optional<std::wstring> fileApiPath(const std::string& path) {
  std::optional<std::wstring> wide = toWide(path);
  if (!wide) return wide;
  if (isAbsolutePath(path) && extendedLengthPath(path).size() == path.size()) return wide;
  // A relative path is long or short only once joined to the current directory. The prefixed
  // form skips the clean-up that the plain form gets, so it is done here first.
  const std::optional<std::wstring> full = fullPathName(*wide);
  if (!full) return wide;
  return toWide(extendedLengthPath(fromWide(*full)));
}

Result<std::string> absolutePath(const std::string& path) {
  const std::optional<std::wstring> wide = toWide(path);
  if (!wide) return Error{"abs " + path + ": " + systemErrorText(ERROR_INVALID_NAME)};
  const std::optional<std::wstring> full = fullPathName(*wide);
  if (!full) return Error{"abs " + path + ": " + systemErrorText(static_cast<int>(GetLastError()))};
  return cleanPath(fromWide(*full));
}

std::optional<std::string> executablePath() {
  // A truncated name fills the buffer exactly, so a full buffer means: try a bigger one.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return fromWide(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> currentDirectory() {
  const std::optional<std::wstring> current =
      growingBuffer([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
  if (!current) return std::nullopt;
  return fromWide(*current);
}

}  // namespace platform
