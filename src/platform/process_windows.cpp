// Starting a program hidden and detached, handing it nothing but three null-device handles.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/system_error.h"
#include "platform/wide_windows.h"

namespace platform {
namespace {

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Inheritable, so that the handle list can pass it on.
HANDLE openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                     nullptr);
}

// Restricts inheritance to the listed handles, so no other inheritable handle of ours leaks.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialized_ = true;
    ready_ = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    if (initialized_) DeleteProcThreadAttributeList(get());
  }
  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
  bool ready_ = false;
};

Error startError(const std::string& what, DWORD code) {
  return Error{"start " + what + ": " + systemErrorText(static_cast<int>(code))};
}

Result<void> createHidden(const std::wstring& application, std::wstring commandLine,
                          const std::string& what) {
  const OwnedHandle input(openNullDevice(GENERIC_READ));
  const OwnedHandle output(openNullDevice(GENERIC_WRITE));
  const OwnedHandle error(openNullDevice(GENERIC_WRITE));
  if (!input.valid() || !output.valid() || !error.valid()) return startError(what, GetLastError());
  HandleList inherited({input.get(), output.get(), error.get()});
  if (!inherited.ready()) return startError(what, GetLastError());

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = error.get();
  startup.lpAttributeList = inherited.get();

  // No environment block and no directory given: the child gets a copy of ours and our directory.
  PROCESS_INFORMATION created = {};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                      &created)) {
    return startError(what, GetLastError());
  }
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);
  return {};
}

}  // namespace

Result<void> startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  const Result<std::string> found = findWindowsProgram(program, programSearchFromEnvironment());
  if (!found) return found.error();
  const std::optional<std::wstring> application = toWide(*found);
  const std::optional<std::wstring> commandLine =
      toWide(windowsCommandLine(arguments.empty() ? std::vector<std::string>{program} : arguments));
  if (!application || !commandLine) return startError(program, ERROR_INVALID_PARAMETER);
  return createHidden(*application, *commandLine, *found);
}

}  // namespace platform
