// The system's message for a Win32 or Winsock error code.
#include <windows.h>

#include <iterator>
#include <optional>
#include <string>

#include "platform/system_error.h"
#include "platform/wide_windows.h"

namespace platform {
namespace {

std::optional<std::wstring> formatMessage(DWORD code, DWORD language) {
  wchar_t buffer[1024];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     language, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0) return std::nullopt;
  return std::wstring(buffer, length);
}

}  // namespace

std::string systemErrorText(int code) {
  const auto unsignedCode = static_cast<DWORD>(code);
  std::optional<std::wstring> message =
      formatMessage(unsignedCode, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (!message) message = formatMessage(unsignedCode, 0);
  if (!message) return "winapi error #" + std::to_string(unsignedCode);
  while (!message->empty() && (message->back() == L'\n' || message->back() == L'\r')) {
    message->pop_back();
  }
  return fromWide(*message);
}

}  // namespace platform
