#include "cef/main_window/tray_icon.h"

#include "cef/common/window_messages.h"
#include "cef/main_window/program_icon.h"
#include "platform/ui/shell/win_shell.h"

namespace {

constexpr UINT kTrayIconId = 108;
constexpr char16_t kTrayTip[] = u"岚柏软件管家";

}  // namespace

bool AddMainTrayIcon(HWND window) {
  NOTIFYICONDATAW data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = UM_TRAY_NOTIFY;
  data.hIcon = LoadProgramIcon(16);
  std::char_traits<char16_t>::copy(data.szTip, kTrayTip, std::char_traits<char16_t>::length(kTrayTip) + 1);
  return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

bool DeleteMainTrayIcon(HWND window) {
  NOTIFYICONDATAW data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}
