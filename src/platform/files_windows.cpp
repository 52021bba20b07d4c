// Files and directories through Win32 handles.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/wide_windows.h"

namespace platform {
namespace {

constexpr std::int64_t unixEpochAsFileTime = 116'444'736'000'000'000;  // 100 ns units since 1601

std::int64_t nanosecondsSinceUnixEpoch(std::int64_t ticks) {
  if (ticks == 0) return 0;
  return (ticks - unixEpochAsFileTime) * 100;
}

std::int64_t nanosecondsSinceUnixEpoch(const FILETIME& time) {
  return nanosecondsSinceUnixEpoch(static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

FileInfo infoOf(const BY_HANDLE_FILE_INFORMATION& information) {
  FileInfo info;
  info.isDirectory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
  info.modifiedNs = nanosecondsSinceUnixEpoch(information.ftLastWriteTime);
  return info;
}

int lastError() { return static_cast<int>(GetLastError()); }

// Backup semantics let directories open too; reparse points are followed to their target.
HANDLE openHandle(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

Result<FileInfo> handleInfo(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    return fileError("stat", path, lastError());
  }
  return infoOf(information);
}

// The volume and the file's index on it name one file, whatever path leads there.
struct FileIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
  const std::optional<std::wstring> wide = fileApiPath(path);
  if (!wide) return std::nullopt;
  const HANDLE handle = openHandle(*wide, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  const bool read = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!read) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                      information.nFileIndexLow};
}

std::wstring listPattern(const std::wstring& directory) {
  const bool endsInSeparator =
      !directory.empty() && (directory.back() == L'\\' || directory.back() == L'/');
  return directory + (endsInSeparator ? L"*" : L"\\*");
}

bool isSelfOrParent(const wchar_t* name) {
  return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

}  // namespace

File::File(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

Result<File> File::open(const std::string& path) {
  const std::optional<std::wstring> wide = fileApiPath(path);
  if (!wide) return fileError("open", path, ERROR_INVALID_NAME);
  const HANDLE handle = openHandle(*wide, GENERIC_READ);
  if (handle == INVALID_HANDLE_VALUE) return fileError("open", path, lastError());
  return File(handle, path);
}

Result<FileInfo> File::info() const { return handleInfo(handle_, path_); }

Result<FileVersion> File::version() const {
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO times;
  if (!GetFileInformationByHandle(handle_, &information) ||
      !GetFileInformationByHandleEx(handle_, FileBasicInfo, &times, sizeof times)) {
    return fileError("stat", path_, lastError());
  }
  return FileVersion{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
      nanosecondsSinceUnixEpoch(times.LastWriteTime.QuadPart),
      nanosecondsSinceUnixEpoch(times.ChangeTime.QuadPart)};
}

Result<std::size_t> File::readAt(std::int64_t offset, char* buffer, std::size_t size) const {
  if (offset < 0) return fileError("read", path_, ERROR_NEGATIVE_SEEK);
  // An explicit offset on each call keeps concurrent readers from sharing a file pointer.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  const DWORD wanted = size < MAXDWORD ? static_cast<DWORD>(size) : MAXDWORD;
  DWORD count = 0;
  if (!ReadFile(handle_, buffer, wanted, &count, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return fileError("read", path_, lastError());
  }
  return static_cast<std::size_t>(count);
}

Result<std::vector<DirectoryEntry>> File::readDirectory() const {
  const std::optional<std::wstring> wide = fileApiPath(path_);
  if (!wide) return fileError("readdir", path_, ERROR_INVALID_NAME);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(listPattern(*wide).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirectoryEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry, so an empty one matches nothing at all.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    return fileError("readdir", path_, lastError());
  }
  do {
    if (isSelfOrParent(found.cFileName)) continue;
    // The entry's own attributes: a link to a folder is one, whatever its target is now.
    entries.push_back({fromWide(found.cFileName),
                       (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, false});
  } while (FindNextFileW(search, &found));
  const int code = lastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return fileError("readdir", path_, code);
  return entries;
}

Result<FileInfo> pathInfo(const std::string& path) {
  const std::optional<std::wstring> wide = fileApiPath(path);
  if (!wide) return fileError("stat", path, ERROR_INVALID_NAME);
  const HANDLE handle = openHandle(*wide, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return fileError("stat", path, lastError());
  Result<FileInfo> info = handleInfo(handle, path);
  CloseHandle(handle);
  return info;
}

bool sameFile(const std::string& first, const std::string& second) {
  const std::optional<FileIdentity> one = identityOf(first);
  const std::optional<FileIdentity> other = identityOf(second);
  return one && other && *one == *other;
}

}  // namespace platform
