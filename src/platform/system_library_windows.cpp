// Loading libraries from the system directory only, so that no copy beside the program or in the
// current directory is picked up instead.
#include <windows.h>

#include <string>

#include "platform/system_library_windows.h"

namespace platform {
namespace {

bool systemSearchFlagAvailable() {
  // The search flag arrived together with AddDllDirectory.
  static const bool available =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr;
  return available;
}

HMODULE loadFromSystemDirectory(const wchar_t* library) {
  if (systemSearchFlagAvailable()) {
    return LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring fullPath = std::wstring(directory, length) + L"\\" + library;
  return LoadLibraryW(fullPath.c_str());
}

}  // namespace

Procedure systemProcedure(const wchar_t* library, const char* name) {
  const HMODULE module = loadFromSystemDirectory(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Procedure>(GetProcAddress(module, name));
}

}  // namespace platform
