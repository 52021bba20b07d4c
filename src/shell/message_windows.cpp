// Message boxes and browser launches through user32 and shell32, bound at run time.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/com_apartment_windows.h"
#include "platform/process.h"
#include "platform/system_library_windows.h"
#include "platform/wide_windows.h"
#include "shell/message.h"

namespace shell {
namespace {

using MessageBoxWFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
using ShellExecuteWFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

MessageBoxWFunction messageBoxW() {
  static const auto bound = reinterpret_cast<MessageBoxWFunction>(
      platform::systemProcedure(L"user32.dll", "MessageBoxW"));
  return bound;
}

ShellExecuteWFunction shellExecuteW() {
  static const auto bound = reinterpret_cast<ShellExecuteWFunction>(
      platform::systemProcedure(L"shell32.dll", "ShellExecuteW"));
  return bound;
}

bool shellOpened(const std::string& address) {
  const std::optional<std::wstring> verb = platform::toWide("open");
  if (!verb) return false;
  const std::optional<std::wstring> wideAddress = platform::toWide(address);
  if (!wideAddress) return false;
  const ShellExecuteWFunction shellExecute = shellExecuteW();
  if (shellExecute == nullptr) return false;
  // The shell may hand the address to a handler that COM activates on this thread.
  const platform::ComApartment apartment;
  const HINSTANCE result =
      shellExecute(nullptr, verb->c_str(), wideAddress->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

void messageBox(const std::string& caption, const std::string& text) {
  const std::optional<std::wstring> wideCaption = platform::toWide(caption);
  if (!wideCaption) return;
  const std::optional<std::wstring> wideText = platform::toWide(text);
  if (!wideText) return;
  const MessageBoxWFunction show = messageBoxW();
  if (show == nullptr) return;
  show(nullptr, wideText->c_str(), wideCaption->c_str(), MB_ICONINFORMATION);
}

platform::Result<void> openBrowser(const std::string& address) {
  if (shellOpened(address)) return {};
  // The interpreter's start command asks the shell once more, from a process of its own.
  return platform::startDetached("cmd", {"cmd", "/c", "start", "", address});
}

}  // namespace shell
