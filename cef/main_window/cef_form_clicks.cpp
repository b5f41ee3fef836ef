// Clicks in the main window (one bubbled callback on the root box), the main
// menu, and the tray icon that stands for the window while it is hidden.
//
// The uninstall pane's own controls (filters, rescan, detail panel) have
// click callbacks of the pane; here they only reset the search box.
#include "cef/main_window/cef_form.h"

#include <string>

#include "cef/common/window_messages.h"
#include "cef/main_window/disk_cleaner.h"
#include "cef/main_window/tray_icon.h"
#include "foundation/serverApi.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/settings.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/control.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/nim_comp/menu.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

namespace {

struct TabClick {
  const char16_t* name;
  int index;
  int event_id;
  const char* detail;
};

constexpr TabClick kTabClicks[] = {
    {u"opt_recommend", 0, 38, "点击推荐"},  {u"opt_game", 1, 39, "点击游戏"},
    {u"opt_office", 2, 40, "点击办公"},     {u"opt_all", 3, 41, "点击全部"},
    {u"opt_pdf_convert", 4, 42, "点击PDF转换"}, {u"opt_ppt", 5, 43, "点击PPT模版"},
    {u"opt_update", 6, 44, "点击软件升级"}, {u"opt_uninstall", 7, 45, "点击软件卸载"},
    {u"opt_clean", 8, 65, "点击C盘清理"},   {u"opt_necessary", 9, 66, "点击装机必备"},
};

constexpr UINT kTrayShow = 24;
constexpr UINT kTrayExit = 16;

void ReportClick(int event_id, const char* detail) {
  CServerApi::Get().ReportLog(6, event_id, Utf8ToAnsi(detail), false);
}

// A button's corner in screen coordinates, moved by (dx, dy).
POINT ScreenPointOf(HWND window, ui::Control* control, int dx, int dy) {
  ui::UiRect rect = control->GetPos();
  POINT point{rect.left + dx, rect.top + dy};
  ClientToScreen(window, &point);
  return point;
}

}  // namespace

bool CefForm::OnClick(ui::EventArgs* args) {
  if (!args || !args->pSender) return true;
  const std::u16string name = args->pSender->GetName();
  if (name == u"btn_back") {
    OnBackClicked();
    return true;
  }
  if (name == u"btn_menu") return true;
  if (name == u"btn_close") {
    DecideClose();
    return true;
  }
  if (name == u"btn_feedback") {
    ShowFeedback(0, 0);
    return true;
  }
  if (name == u"btn_search") {
    SearchCatalogue();
    return true;
  }
  if (name == u"btn_down" || name == u"btn_down1") {
    ShowDownloadPopup();
    return true;
  }
  if (name == u"edit_search_def") {
    // The hint gives way to the box, which gets the focus (and with an empty
    // box the hot-word pop-up).
    if (edit_search_) edit_search_->SetDataID(std::u16string());
    ShowSearchHint(false);
    return true;
  }
  if (name == u"btn_dev_tool") {
    ToggleDevTools();
  } else if (name == u"btn_clean") {
    StartDiskCleaner(clean_from_desk() ? u"lbrclean_desk" : u"lbrclean");
  } else {
    for (const TabClick& click : kTabClicks) {
      if (name != click.name) continue;
      SelectTab(click.index);
      ReportClick(click.event_id, click.detail);
      break;
    }
  }
  ResetSearchBox();
  return true;
}

void CefForm::ResetSearchBox() {
  if (edit_search_) {
    edit_search_->SetDataID(u"clear");
    edit_search_->SetText(std::u16string());
  }
  ShowSearchHint(true);
}

void CefForm::ToggleDevTools() {
  // A developer's tool: off unless the setting asks for it.
  if (os::SettingNumber("developer_tools", 0) == 0 || !cef_control_) return;
  if (cef_control_->IsDevToolsShown())
    cef_control_->CloseDevTools();
  else
    cef_control_->ShowDevTools();
}

void CefForm::ShowDownloadPopup() {
  ReportClick(50, "点击下载面版");
  ShowDownloadManager();
}

bool CefForm::ShowMainMenu(ui::EventArgs* args) {
  ui::Control* button = args && args->pSender ? args->pSender : btn_menu_;
  if (!button) return true;
  POINT anchor = ScreenPointOf(GetHWND(), button, 0, 30);
  ReportClick(51, "点击菜单");
  auto* menu = new nim_comp::CMenuWnd(GetHWND());
  menu->Init(u"menu/menu.xml", ui::CPoint(anchor.x, anchor.y));
  if (!menu->IsWindow()) return true;  // the kit has logged why
  const HWND window = GetHWND();
  auto row = [menu](const char16_t* name, std::function<void()> action) {
    if (ui::Control* control = menu->FindControl(name))
      control->AttachClick([action](ui::EventArgs*) {
        action();
        return true;
      });
  };
  row(u"setting", [window] { PostMessageW(window, UM_SHOW_SETTINGS, 0, 0); });
  row(u"help", ToWeakCallback([this] { ShowFeedback(0, 0); }));
  row(u"website", [site = catalogue_root_] {
    ShellExecuteW(nullptr, u"open", site.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });
  row(u"update", ToWeakCallback([this] { OnMenuUpdate(); }));
  row(u"about", [window] { PostMessageW(window, UM_SHOW_ABOUT, 0, 0); });
  return true;
}

void CefForm::MinimizeToTray() {
  if (!AddMainTrayIcon(GetHWND())) {
    // Hidden without an icon the window could never be found again.
    logkit::Info("main window: no tray; minimised instead");
    Minimize();
    return;
  }
  in_tray_ = true;
  LONG ex_style = GetWindowLongW(GetHWND(), GWL_EXSTYLE);
  SetWindowLongW(GetHWND(), GWL_EXSTYLE, (ex_style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
  ShowWindow(false, false);
  logkit::Info("main window: hidden to the tray");
}

void CefForm::RestoreFromTray() {
  LONG ex_style = GetWindowLongW(GetHWND(), GWL_EXSTYLE);
  SetWindowLongW(GetHWND(), GWL_EXSTYLE, (ex_style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW);
  if (IsMinimized()) Restore();
  ShowWindow(true, true);
  LeaveTray();
  logkit::Info("main window: restored");
}

void CefForm::LeaveTray() {
  if (!in_tray_) return;
  in_tray_ = false;
  LONG ex_style = GetWindowLongW(GetHWND(), GWL_EXSTYLE);
  if (ex_style & WS_EX_TOOLWINDOW) SetWindowLongW(GetHWND(), GWL_EXSTYLE, (ex_style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW);
  DeleteMainTrayIcon(GetHWND());
  logkit::Info("main window: tray icon removed, the window is shown");
}

void CefForm::OnTrayNotify(LPARAM lparam) {
  if (lparam == WM_LBUTTONDOWN) {
    RestoreFromTray();
    return;
  }
  if (lparam != WM_RBUTTONDOWN) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(GetHWND());
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kTrayShow, u"显示");
  AppendMenuW(menu, MF_STRING, kTrayExit, u"退出");
  const nbase::WeakFlag alive = GetWeakFlag();
  UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, GetHWND(), nullptr));
  DestroyMenu(menu);
  // The menu ran a loop of its own: the window may be gone by now.
  if (alive.expired()) return;
  logkit::Info("main window: tray menu answered {}", command);
  if (command == kTrayShow) {
    RestoreFromTray();
  } else if (command == kTrayExit) {
    // The exit takes the icon away itself, once it is sure to go ahead: a
    // hidden window without its icon would be lost.
    OnCloseChoice(UM_CLOSE_CHOICE, 1, 0);
  }
}
