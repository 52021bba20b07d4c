// A console helper for the GUI tests under Wine: reads and answers message boxes, reports the open
// popup menu, and sends the shell's and the system's messages to the program under test.
//
//   gui_helper box-text CAPTION    the text of the message box with that caption
//   gui_helper box-ok CAPTION      presses its OK button
//   gui_helper menu                the open popup menu: its rectangle, then one line per entry
//   gui_helper taskbar-created     broadcasts that the taskbar was created anew
//   gui_helper close CLASS         posts a close request to the top-level window of that class
//
// Exit status 0 on success, 1 when the window sought is not there, 2 for a usage error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr int found = 0;
constexpr int missing = 1;
constexpr int usage = 2;
constexpr int boxTextId = 0xFFFF;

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

int menu() {
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (popup == nullptr || !IsWindowVisible(popup)) return missing;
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

int taskbarCreated() {
  const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  if (message == 0) return missing;
  return PostMessageW(HWND_BROADCAST, message, 0, 0) ? found : missing;
}

int close(const wchar_t* windowClass) {
  HWND window = FindWindowW(windowClass, nullptr);
  if (window == nullptr) return missing;
  return PostMessageW(window, WM_CLOSE, 0, 0) ? found : missing;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // the texts are reported byte for byte
  const std::wstring_view command = argc > 1 ? argv[1] : L"";
  int status = usage;
  if (argc == 3 && command == L"box-text") status = boxText(argv[2]);
  if (argc == 3 && command == L"box-ok") status = boxOk(argv[2]);
  if (argc == 2 && command == L"menu") status = menu();
  if (argc == 2 && command == L"taskbar-created") status = taskbarCreated();
  if (argc == 3 && command == L"close") status = close(argv[2]);
  std::fflush(stdout);
  return status;
}
