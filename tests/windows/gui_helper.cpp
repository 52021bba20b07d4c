// A console helper for the GUI tests under Wine: reads and answers message boxes, reports the open
// popup menu, and sends the shell's and the system's messages to the program under test.
//
//   gui_helper box-text CAPTION    the text of the message box with that caption
//   gui_helper box-ok CAPTION      presses its OK button
//   gui_helper menu                the open popup menu: its rectangle, then one line per entry
//   gui_helper taskbar-created     broadcasts that the taskbar was created anew; returns once every
//                                  window has handled it
//   gui_helper close CLASS         posts a close request to the top-level window of that class
//   gui_helper end-session CLASS close-app|log-off
//                                  asks that window whether the session may end, as the Restart
//                                  Manager (close-app) or a log-off does, prints the answer
//                                  ("allowed" or "refused"), then tells it the session ends
//   gui_helper wait SECONDS COMMAND...   repeats COMMAND until it finds its window or SECONDS pass
//
// Exit status 0 on success, 1 when the window sought is not there, 2 for a usage error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

constexpr int found = 0;
constexpr int missing = 1;
constexpr int usage = 2;
constexpr int boxTextId = 0xFFFF;
constexpr DWORD lookEveryMilliseconds = 100;
constexpr UINT broadcastMilliseconds = 120000;  // for each window; generous for a loaded machine

void print(std::wstring_view text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), text.size())));
  return text;
}

HWND findBox(const wchar_t* caption) { return FindWindowW(L"#32770", caption); }

int boxText(const wchar_t* caption) {
  HWND box = findBox(caption);
  if (box == nullptr) return missing;
  HWND text = GetDlgItem(box, boxTextId);
  if (text == nullptr) return missing;
  print(windowText(text));
  return found;
}

int boxOk(const wchar_t* caption) {
  HWND box = findBox(caption);
  if (box == nullptr) return missing;
  return PostMessageW(box, WM_COMMAND, IDOK, 0) ? found : missing;
}

void printEntry(HMENU menu, int position) {
  wchar_t title[256] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
  info.dwTypeData = title;
  info.cch = static_cast<UINT>(std::size(title));
  if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) {
    print(L"unreadable\n");
    return;
  }
  const bool separator = (info.fType & MFT_SEPARATOR) != 0;
  const bool disabled = (info.fState & MFS_DISABLED) != 0;
  print(std::to_wstring(info.wID) + (separator ? L" separator" : L" item") +
        (disabled ? L" disabled " : L" enabled ") + title + L"\n");
}

// A hidden popup window of an earlier menu may come first, so every one is looked at.
HWND findOpenMenu() {
  HWND popup = nullptr;
  while ((popup = FindWindowExW(nullptr, popup, L"#32768", nullptr)) != nullptr) {
    if (IsWindowVisible(popup)) return popup;
  }
  return nullptr;
}

int menu() {
  HWND popup = findOpenMenu();
  if (popup == nullptr) return missing;
  RECT frame{};
  GetWindowRect(popup, &frame);
  print(L"rect " + std::to_wstring(frame.left) + L" " + std::to_wstring(frame.top) + L" " +
        std::to_wstring(frame.right) + L" " + std::to_wstring(frame.bottom) + L"\n");
  POINT cursor{};
  GetCursorPos(&cursor);
  print(L"cursor " + std::to_wstring(cursor.x) + L" " + std::to_wstring(cursor.y) + L"\n");
  auto* entries = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  const int count = entries != nullptr ? GetMenuItemCount(entries) : -1;
  for (int position = 0; position < count; ++position) printEntry(entries, position);
  return found;
}

// Sent, not posted: a check that follows must see the icon the program added again, not the one it
// had before it handled the message.
int taskbarCreated() {
  const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  if (message == 0) return missing;
  return SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, broadcastMilliseconds,
                             nullptr) != 0
             ? found
             : missing;
}

int close(const wchar_t* windowClass) {
  HWND window = FindWindowW(windowClass, nullptr);
  if (window == nullptr) return missing;
  return PostMessageW(window, WM_CLOSE, 0, 0) ? found : missing;
}

// Sent as the system sends them, each waited for; the window may be gone once the second returns.
int endSession(const wchar_t* windowClass, std::wstring_view reason) {
  LPARAM flags = 0;
  if (reason == L"close-app") {
    flags = ENDSESSION_CLOSEAPP;
  } else if (reason == L"log-off") {
    flags = static_cast<LPARAM>(ENDSESSION_LOGOFF);
  } else {
    return usage;
  }
  HWND window = FindWindowW(windowClass, nullptr);
  if (window == nullptr) return missing;
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, flags, SMTO_ABORTIFHUNG,
                          broadcastMilliseconds, &answer) == 0) {
    return missing;
  }
  print(answer != FALSE ? L"allowed\n" : L"refused\n");
  SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, flags, SMTO_ABORTIFHUNG, broadcastMilliseconds,
                      nullptr);
  return found;
}

// `arguments` holds the command and its operands.
int run(int count, wchar_t** arguments) {
  const std::wstring_view command = count > 0 ? arguments[0] : L"";
  if (count == 2 && command == L"box-text") return boxText(arguments[1]);
  if (count == 2 && command == L"box-ok") return boxOk(arguments[1]);
  if (count == 1 && command == L"menu") return menu();
  if (count == 1 && command == L"taskbar-created") return taskbarCreated();
  if (count == 2 && command == L"close") return close(arguments[1]);
  if (count == 3 && command == L"end-session") return endSession(arguments[1], arguments[2]);
  return usage;
}

// One process that looks again and again costs far less under load than one started for every look;
// the commands print only what they found, so a look that misses leaves no output.
int waitFor(int count, wchar_t** arguments) {
  if (count < 2) return usage;
  const long seconds = std::wcstol(arguments[0], nullptr, 10);
  if (seconds <= 0) return usage;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  int status = run(count - 1, arguments + 1);
  while (status == missing && GetTickCount64() < deadline) {
    Sleep(lookEveryMilliseconds);
    status = run(count - 1, arguments + 1);
  }
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // the texts are reported byte for byte
  const bool waiting = argc > 1 && std::wstring_view(argv[1]) == L"wait";
  const int status = waiting ? waitFor(argc - 2, argv + 2) : run(argc - 1, argv + 1);
  std::fflush(stdout);
  return status;
}
