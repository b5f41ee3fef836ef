#include "cef/download_windows/download_item.h"

#include <fmt/format.h>

#include "cef/common/window_messages.h"
#include "cef/downloads/download_folder.h"
#include "foundation/path_utils.h"
#include "foundation/process_runner.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/core/dpi_manager.h"

namespace {

template <class T>
T* Sub(ui::Box* box, const char16_t* name) {
  return dynamic_cast<T*>(box->FindSubControl(name));
}

bool IsFile(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

DownloadItem::DownloadItem(HWND owner) : owner_(owner) {}

std::u16string DownloadItem::StateText(int state, int progress, const std::u16string& speed) {
  switch (state) {
    case kTaskDownloading:
      return os::Utf8ToUtf16(fmt::format("{}%  ", progress)) + speed;
    case kTaskDownloaded:
      return u"安装中";
    case kTaskFailed:
      return u"下载失败，请重试";
    default:
      return u"正在准备下载";
  }
}

int DownloadItem::ProgressBarWidth(int row_width, int progress) {
  int width = row_width > 0 ? row_width : ui::DpiManager::GetInstance()->ScaleValue(kUnplacedRowWidth);
  return width * progress / 100;
}

void DownloadItem::InitItem(const std::u16string& icon_path, int softid, const std::u16string& name,
                            const std::u16string& file_name, int state, const SoftItemRecord& record,
                            bool downloaded) {
  file_name_ = file_name;
  name_ = name;
  softid_ = softid;
  record_ = record;
  control_img_ = FindSubControl(u"control_img");
  label_title_ = Sub<ui::Label>(this, u"label_title");
  label_progress_ = Sub<ui::Label>(this, u"label_progress");
  label_state_ = Sub<ui::Label>(this, u"label_state");
  progress_ = Sub<ui::Progress>(this, u"progress");
  btn_del_ = Sub<ui::Button>(this, u"btn_del");
  btn_retry_ = Sub<ui::Button>(this, u"btn_retry");
  if (btn_retry_) btn_retry_->SetVisible(false);

  if (downloaded) {
    if (label_state_) label_state_->SetText(u"已下载");
    AttachDoubleClick(ToWeakCallback([this](ui::EventArgs* args) { return OnDoubleClick(args); }));
    SetToolTipText(u"双击打开");
    if (label_title_) label_title_->SetText(name);
  } else {
    Update(state, record.progress, record.speed);
  }
  if (control_img_) control_img_->SetBkImage(icon_path);
  if (btn_del_) btn_del_->AttachClick(ToWeakCallback([this](ui::EventArgs* args) { return OnDeleteClick(args); }));
  if (btn_retry_) btn_retry_->AttachClick(ToWeakCallback([this](ui::EventArgs* args) { return OnRetryClick(args); }));
}

void DownloadItem::Update(int state, int progress, const std::u16string& speed) {
  if (state == kTaskFailed && btn_retry_) btn_retry_->SetVisible(true);
  if (progress_) progress_->SetValue(progress);
  if (label_progress_) label_progress_->SetFixedWidth(ProgressBarWidth(GetPos().GetWidth(), progress), true, false);
  if (label_title_) label_title_->SetText(name_);
  if (label_state_) label_state_->SetText(StateText(state, progress, speed));
}

void DownloadItem::RemoveSelf() {
  std::function<void()> on_removed = on_removed_;
  if (ui::ListBox* list = GetOwner()) list->Remove(this);
  if (on_removed) on_removed();
}

bool DownloadItem::OnDeleteClick(ui::EventArgs*) {
  PostMessageW(owner_, UM_DELETE_DOWNLOAD, static_cast<WPARAM>(softid_), 0);
  RemoveSelf();
  return true;
}

bool DownloadItem::OnRetryClick(ui::EventArgs*) {
  if (btn_retry_) btn_retry_->SetVisible(false);
  PostMessageW(owner_, UM_RETRY_DOWNLOAD, static_cast<WPARAM>(softid_), 0);
  RemoveSelf();
  return false;
}

bool DownloadItem::OnDoubleClick(ui::EventArgs*) {
  OpenDownloadedFile(record_);
  return false;
}

bool OpenDownloadedFile(const SoftItemRecord& record) {
  std::u16string path = record.file_path;
  if (path.empty() && !record.file_name.empty()) {
    std::u16string folder;
    if (GetDownloadFolder(folder)) path = folder + record.file_name;
  }
  if (path.empty() || !IsFile(path)) {
    logkit::Warn("download window: {} is no longer there", os::Utf16ToUtf8(path));
    return false;
  }
  if (os::EqualsNoCase(GetFileExt(path), u"exe"))
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
           32;
  return ShowInExplorer(path);
}
