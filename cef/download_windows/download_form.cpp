#include "cef/download_windows/download_form.h"

#include <algorithm>

#include "cef/common/window_messages.h"
#include "cef/discovery/popup_placement.h"
#include "cef/download_windows/download_item.h"
#include "cef/downloads/download_task_mgr.h"
#include "cef/downloads/icon_cache.h"
#include "foundation/PvJsonEx.h"
#include "platform/os/debug_output.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/window/backend.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr char16_t kDownloadingTabImage[] = u"./skin/images/tab_downloading.png";
constexpr char16_t kDownloadedTabImage[] = u"./skin/images/tab_downloadfinish.png";

int IntOf(PvJsonEx::Document& document, const char16_t* key) {
  return static_cast<int>(document[key].GetInt64());
}

}  // namespace

DownloadForm::DownloadForm(HWND owner, int anchor_x, int anchor_y, CDownLoadTaskMgr* manager)
    : owner_(owner), anchor_(anchor_x, anchor_y), flags_(discovery::kMainWindowPopupFlags), manager_(manager) {}

CDownLoadTaskMgr& DownloadForm::manager() const { return manager_ ? *manager_ : CDownLoadTaskMgr::GetInstance(); }

LRESULT DownloadForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CONTEXTMENU:
      return 0;
    case WM_KILLFOCUS:
      ShowCommand(SW_HIDE);
      return 0;
    default:
      return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
  }
}

void DownloadForm::InitWindow() {
  own_window_ = GetHWND();
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClick(args); }));
  list_ = dynamic_cast<ui::ListBox*>(FindControl(u"list"));
  downlaod_now_ = dynamic_cast<ui::Option*>(FindControl(u"downlaod_now"));
  download_complete_ = dynamic_cast<ui::Option*>(FindControl(u"download_complete"));
  btn_download_path_ = FindControl(u"btn_download_path");
  box_download_ = dynamic_cast<ui::Box*>(FindControl(u"box_download"));
  lbl_empty_ = FindControl(u"lbl_empty");
  for (ui::Control* control : {static_cast<ui::Control*>(downlaod_now_), static_cast<ui::Control*>(download_complete_),
                               btn_download_path_})
    if (control) control->SetCursorType(ui::kCursorHand);
  ShowTab(kTabDownloading);
}

bool DownloadForm::OnClick(ui::EventArgs* args) {
  std::u16string name = args && args->pSender ? args->pSender->GetName() : std::u16string();
  if (name == u"downlaod_now") {
    ShowTab(kTabDownloading);
  } else if (name == u"download_complete") {
    ShowTab(kTabDownloaded);
  } else if (name == u"btn_download_path") {
    PostMessageW(owner_, UM_OPEN_DOWNLOAD_FOLDER, 0, 0);
  } else if (name == u"settingbtn") {
    PostMessageW(owner_, UM_SHOW_SETTINGS, 0, 0);
  }
  // "closebtn" is the kit's own.
  return true;
}

void DownloadForm::Popup() {
  // The rows are those of the lists as they are now, not as they were when
  // the window was last hidden.
  ShowTab(current_tab_);
  ui::UiRect work = ui::GetWindowSystem()->WorkArea(anchor_);
  ui::UiSize size;
  if (GetRoot()) size = GetRoot()->EstimateSize(ui::UiSize(work.GetWidth(), work.GetHeight()));
  if (size.cx <= 0 || size.cy <= 0) size = ui::UiSize(GetWindowRect().GetWidth(), GetWindowRect().GetHeight());
  ui::UiRect rect = discovery::PlacePopup(anchor_, flags_, work, size, GetShadowCorner());
  ActivateNow();
  SetPos(rect, false, SWP_SHOWWINDOW, HWND_TOPMOST, true);
}

void DownloadForm::ShowTab(int tab) {
  current_tab_ = tab;
  shown_records_.clear();
  running_copy_.clear();
  if (list_) list_->RemoveAll();
  if (downlaod_now_ && tab == kTabDownloading && !downlaod_now_->IsSelected()) downlaod_now_->Selected(true, false);
  if (download_complete_ && tab == kTabDownloaded && !download_complete_->IsSelected())
    download_complete_->Selected(true, false);
  // The tab box's picture marks the tab shown.
  if (box_download_) box_download_->SetBkImage(tab == kTabDownloading ? kDownloadingTabImage : kDownloadedTabImage);

  if (tab == kTabDownloading) {
    shown_records_ = manager().CopyRunningList();
  } else {
    shown_records_ = manager().CopyFinishedList();
    running_copy_ = manager().CopyRunningList();
  }
  if (!list_) return;
  ZuDownloadIconMgr& icons = ZuDownloadIconMgr::GetInstance();
  for (const SoftItemRecord& record : shown_records_) {
    // A program downloaded before and being downloaded again is shown once,
    // on the downloading tab.
    if (tab == kTabDownloaded && std::any_of(running_copy_.begin(), running_copy_.end(),
                                             [&](const SoftItemRecord& r) { return r.softid == record.softid; }))
      continue;
    auto* row = new DownloadItem(owner_);
    ui::GlobalManager::FillBoxWithCache(row, DownloadItem::kLayout);
    row->SetName(os::Utf8ToUtf16(std::to_string(record.softid)));
    // In the list first, so that the row has its width when its bar is sized.
    list_->Add(row);
    row->InitItem(icons.GetIconPath(record.softid), record.softid, record.name, record.file_name, record.state, record,
                  tab == kTabDownloaded);
    row->SetOnRemoved(ToWeakCallback([this] { ShowEmptyHint(); }));
  }
  ShowEmptyHint();
}

void DownloadForm::ShowEmptyHint() {
  if (!lbl_empty_ || !list_) return;
  lbl_empty_->SetText(current_tab_ == kTabDownloading ? u"暂无正在下载的任务" : u"暂无已下载的安装包");
  lbl_empty_->SetVisible(list_->GetCount() == 0);
}

bool DownloadForm::OnProgress(const std::u16string& json) {
  PvJsonEx::Document progress;
  if (!progress.Parse(json)) return false;
  int softid = IntOf(progress, u"softid");
  int percent = IntOf(progress, u"progress");
  int state = IntOf(progress, u"state");
  const char16_t* speed_text = progress[u"speed"].GetString();
  std::u16string speed = speed_text ? speed_text : u"";
  auto record = std::find_if(shown_records_.begin(), shown_records_.end(),
                             [&](const SoftItemRecord& r) { return r.softid == softid; });
  if (record == shown_records_.end()) {
    OutputDebugStringA("\r\n info is not find \r\n");
    return false;
  }
  std::u16string row_name = os::Utf8ToUtf16(std::to_string(softid));
  DownloadItem* row = nullptr;
  for (int i = 0; list_ && i < list_->GetCount() && !row; ++i) {
    auto* candidate = dynamic_cast<DownloadItem*>(list_->GetItemAt(i));
    if (candidate && candidate->GetName() == row_name) row = candidate;
  }
  if (!row) {
    OutputDebugStringA("\r\n not find item \r\n");
    return false;
  }
  if (state == kTaskIdle || state == kTaskInstalled) {
    list_->Remove(row);
    shown_records_.erase(record);
    ShowEmptyHint();
  } else if (state == kTaskFailed) {
    row->Update(kTaskFailed, 0, std::u16string());
  } else {
    row->Update(state, percent, speed);
  }
  return true;
}

void DownloadForm::DeleteAllTasks() {
  shown_records_ = manager().CopyRunningList();
  for (const SoftItemRecord& record : shown_records_) manager().DeleteTask(record.softid);
  shown_records_.clear();
}

void DownloadForm::ForgetRecord(int softid) {
  auto record = std::find_if(shown_records_.begin(), shown_records_.end(),
                             [&](const SoftItemRecord& r) { return r.softid == softid; });
  if (record != shown_records_.end()) shown_records_.erase(record);
}
