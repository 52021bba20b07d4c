// The notification-area icon on Windows. A hidden top-level window on the loop's thread receives
// the icon's and the shell's messages (a message-only window would miss the broadcasts, the end
// of the session and an installer's request to close). Icon, tooltip and menu are changed directly
// from the calling thread, under a lock: the shell's and the menu's calls do not depend on the
// thread that owns the window.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/system_error.h"
#include "platform/wide_windows.h"
#include "shell/icon_directory.h"
#include "shell/tray.h"
#include "shell/tray_core.h"
#include "shell/tray_tooltip.h"

namespace shell {
namespace {

constexpr UINT iconId = 1;
constexpr UINT iconMessage = WM_APP + 1;
constexpr const wchar_t* windowClass = L"OstrelGmcTray";
constexpr UINT menuFlags = TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_LEFTBUTTON;

struct WindowsTray {
  std::mutex mutex;  // guards the icon's state below
  HICON picture = nullptr;
  std::wstring tip;
  bool shown = false;
  bool retired = false;  // removed for good: never added again, not even for a new taskbar

  std::atomic<HWND> window{nullptr};
  std::atomic<HMENU> menu{nullptr};
  std::atomic<bool> quitting{false};
  UINT taskbarCreated = 0;
};

WindowsTray& tray() {
  static WindowsTray instance;
  return instance;
}

void logFailure(const std::string& call) {
  const DWORD code = GetLastError();
  logTray(call + " failed: " + platform::systemErrorText(static_cast<int>(code)));
}

NOTIFYICONDATAW notifyData(UINT flags) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = tray().window.load();
  data.uID = iconId;
  data.uFlags = flags;
  return data;
}

// The caller holds the mutex.
void addIconLocked() {
  WindowsTray& t = tray();
  if (t.retired) return;
  NOTIFYICONDATAW data = notifyData(NIF_MESSAGE);
  data.uCallbackMessage = iconMessage;
  if (t.picture != nullptr) {
    data.uFlags |= NIF_ICON;
    data.hIcon = t.picture;
  }
  if (!t.tip.empty()) {
    data.uFlags |= NIF_TIP;
    t.tip.copy(data.szTip, std::size(data.szTip) - 1);
  }
  t.shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  if (!t.shown) logTray("Shell_NotifyIconW(NIM_ADD) failed");
}

// The caller holds the mutex.
void modifyIconLocked(NOTIFYICONDATAW& data) {
  if (!tray().shown) return;
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) logTray("Shell_NotifyIconW(NIM_MODIFY) failed");
}

void removeIcon() {
  WindowsTray& t = tray();
  std::scoped_lock lock(t.mutex);
  t.retired = true;
  if (!t.shown) return;
  NOTIFYICONDATAW data = notifyData(0);
  if (!Shell_NotifyIconW(NIM_DELETE, &data)) logTray("Shell_NotifyIconW(NIM_DELETE) failed");
  t.shown = false;
}

// After the shell restarted, our icon is gone from it. A broadcast without a restart finds it still
// there, so it is removed first; either way the icon comes back with its picture and tip.
void addIconAgain() {
  WindowsTray& t = tray();
  std::scoped_lock lock(t.mutex);
  if (t.retired) return;
  NOTIFYICONDATAW data = notifyData(0);
  Shell_NotifyIconW(NIM_DELETE, &data);
  addIconLocked();
}

HICON loadPicture(std::span<const unsigned char> ico) {
  const auto images = readIconDirectory(ico);
  if (!images) {
    logTray(images.error().text);
    return nullptr;
  }
  const int size = GetSystemMetrics(SM_CXICON);
  const IconImage* image = pickIconImage(*images, size);
  // The call only reads the bytes; its parameter is not const for historical reasons.
  auto* bytes = const_cast<PBYTE>(image->bytes.data());
  HICON picture = CreateIconFromResourceEx(bytes, static_cast<DWORD>(image->bytes.size()), TRUE,
                                           0x00030000, size, size, LR_DEFAULTCOLOR);
  if (picture == nullptr) logFailure("CreateIconFromResourceEx");
  return picture;
}

void insertEntry(std::uint32_t id, UINT type, const wchar_t* title) {
  HMENU menu = tray().menu.load();
  const bool placed = trayCore().placeEntry(id, [&](std::size_t position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | (title != nullptr ? MIIM_STRING : 0u);
    info.fType = type;
    info.wID = id;
    info.dwTypeData = const_cast<wchar_t*>(title);
    return InsertMenuItemW(menu, static_cast<UINT>(position), TRUE, &info) != FALSE;
  });
  if (!placed) logFailure("InsertMenuItemW for entry " + std::to_string(id));
}

void showMenu(HWND window) {
  POINT cursor{};
  if (!GetCursorPos(&cursor)) {
    logFailure("GetCursorPos");
    return;
  }
  // Without the foreground, the menu would not close when the user clicks elsewhere.
  if (!SetForegroundWindow(window)) logTray("SetForegroundWindow refused");
  SetLastError(ERROR_SUCCESS);
  if (!TrackPopupMenu(tray().menu.load(), menuFlags, cursor.x, cursor.y, 0, window, nullptr) &&
      GetLastError() != ERROR_SUCCESS) {
    logFailure("TrackPopupMenu");
  }
  // Lets the menu close properly when the next click goes elsewhere.
  PostMessageW(window, WM_NULL, 0, 0);
}

void endSession() {
  removeIcon();
  trayCore().runExitOnce();
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == tray().taskbarCreated && message != 0) {
    addIconAgain();
    return 0;
  }
  switch (message) {
    case iconMessage:
      if (const UINT event = LOWORD(lParam); event == WM_LBUTTONUP || event == WM_RBUTTONUP) {
        showMenu(window);
      }
      return 0;
    case WM_COMMAND:
      if (lParam == 0) trayCore().offerClick(LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      if (!DestroyWindow(window)) logFailure("DestroyWindow");
      return 0;
    case WM_DESTROY:
      endSession();
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam == FALSE) return 0;
      endSession();
      // An installer that needs the program's files (through the Restart Manager) asks it to
      // close: it quits as on Exit and ends by itself. At a log-off or shut-down Windows ends the
      // process once this returns, so a quit that runs elsewhere is waited for.
      if ((lParam & ENDSESSION_CLOSEAPP) != 0) {
        if (!DestroyWindow(window)) logFailure("DestroyWindow");
      } else {
        awaitTrayExit();
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND createWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowType{};
  windowType.cbSize = sizeof(windowType);
  windowType.lpfnWndProc = windowProcedure;
  windowType.hInstance = instance;
  windowType.lpszClassName = windowClass;
  if (RegisterClassExW(&windowType) == 0) {
    logFailure("RegisterClassExW");
    return nullptr;
  }
  HWND window = CreateWindowExW(0, windowClass, L"", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) logFailure("CreateWindowExW");
  return window;
}

bool setUp() {
  WindowsTray& t = tray();
  t.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  if (t.taskbarCreated == 0) logFailure("RegisterWindowMessageW(TaskbarCreated)");
  HWND window = createWindow();
  if (window == nullptr) return false;
  t.window = window;
  // A program running with raised rights would otherwise not hear the broadcast.
  if (t.taskbarCreated != 0 &&
      !ChangeWindowMessageFilterEx(window, t.taskbarCreated, MSGFLT_ALLOW, nullptr)) {
    logFailure("ChangeWindowMessageFilterEx");
  }
  {
    std::scoped_lock lock(t.mutex);
    addIconLocked();
    if (!t.shown) return false;
  }
  t.menu = CreatePopupMenu();
  if (t.menu.load() == nullptr) {
    logFailure("CreatePopupMenu");
    return false;
  }
  return true;
}

void runLoop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return;
    if (got == -1) {
      logFailure("GetMessageW");
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

void prepareTraySignals() {}

void runTray(std::function<void()> onReady, std::function<void()> onExit) {
  trayCore().setExitCallback(std::move(onExit));
  if (setUp()) startTrayTask(std::move(onReady));
  // A quit that came before the window existed had nothing to close.
  if (HWND window = tray().window.load(); window != nullptr && tray().quitting) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  runLoop();
  // The destruction may have found the callback begun by a quit in another task; the process
  // ends as soon as this returns.
  awaitTrayExit();
}

void setTrayIcon(std::span<const unsigned char> ico) {
  HICON picture = loadPicture(ico);
  if (picture == nullptr) return;
  WindowsTray& t = tray();
  HICON previous = nullptr;
  {
    std::scoped_lock lock(t.mutex);
    previous = t.picture;
    t.picture = picture;
    NOTIFYICONDATAW data = notifyData(NIF_ICON);
    data.hIcon = picture;
    modifyIconLocked(data);
  }
  if (previous != nullptr) DestroyIcon(previous);
}

void setTrayTooltip(const std::string& text) {
  const auto units = fitTrayTooltip(text);
  if (!units) {
    logTray("tooltip holds a zero character; the previous one stays");
    return;
  }
  WindowsTray& t = tray();
  std::scoped_lock lock(t.mutex);
  t.tip.assign(units->begin(), units->end());
  NOTIFYICONDATAW data = notifyData(NIF_TIP);
  t.tip.copy(data.szTip, std::size(data.szTip) - 1);
  modifyIconLocked(data);
}

TrayItem& addTrayItem(const std::string& title, const std::string&) {
  TrayItem& item = trayCore().addItem();
  if (const auto wide = platform::toWide(title)) {
    insertEntry(item.id, MFT_STRING, wide->c_str());
  } else {
    logTray("menu title holds a zero character; entry " + std::to_string(item.id) + " left out");
  }
  return item;
}

void disableTrayItem(TrayItem& item) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  info.fState = MFS_DISABLED;
  if (!SetMenuItemInfoW(tray().menu.load(), item.id, FALSE, &info)) {
    logFailure("SetMenuItemInfoW for entry " + std::to_string(item.id));
  }
}

void setTrayMainItems(std::span<TrayItem* const>) {}

void addTraySeparator() { insertEntry(trayCore().nextId(), MFT_SEPARATOR, nullptr); }

void quitTray() {
  trayCore().quitOnce([] {
    WindowsTray& t = tray();
    t.quitting = true;
    if (HWND window = t.window.load(); window != nullptr && !PostMessageW(window, WM_CLOSE, 0, 0)) {
      logFailure("PostMessageW(WM_CLOSE)");
    }
    removeIcon();
    trayCore().runExitOnce();
  });
}

}  // namespace shell
