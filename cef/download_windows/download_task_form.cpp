#include "cef/download_windows/download_task_form.h"

#include "cef/aria2/aria2_task_mgr.h"
#include "cef/download_windows/thunder_link.h"
#include "cef/downloads/download_folder.h"
#include "foundation/handover.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/shell/win_shell.h"

namespace {

template <class T>
T* Find(ui::Window* window, const char16_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

constexpr int kLinksPage = 0;
constexpr int kTorrentPage = 1;

}  // namespace

std::optional<std::u16string> LinkOfLine(const std::u16string& line) {
  if (IsThunderLink(line)) return DecodeThunderLink(line);
  return line;
}

CDownloadTaskForm::CDownloadTaskForm(std::u16string start_text) : start_text_(std::move(start_text)) {}

void CDownloadTaskForm::InitWindow() {
  pages_ = Find<ui::TabBox>(this, u"download_tab");
  links_box_ = Find<ui::RichEdit>(this, u"download_url");
  folder_box_ = Find<ui::RichEdit>(this, u"download_path");
  torrent_name_ = Find<ui::Label>(this, u"lb_name");
  add_button_ = Find<ui::Button>(this, u"btn_add_bt");
  remove_button_ = Find<ui::Button>(this, u"btn_remove_bt");
  ok_button_ = Find<ui::Button>(this, u"btn_ok");

  std::u16string folder;
  GetDownloadFolder(folder);
  if (folder_box_) folder_box_->SetText(folder);
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClick(args); }));

  if (start_text_.empty()) return;
  if (IsTorrentFilePath(start_text_)) {
    if (auto* option = Find<ui::Option>(this, u"opt_bt")) option->Selected(true, false);
    if (pages_) pages_->SelectItem(u"tab_1");
    SetTorrentFile(start_text_);
  } else if (links_box_) {
    links_box_->SetText(start_text_);
  }
}

void CDownloadTaskForm::SetTorrentFile(const std::u16string& path) {
  torrent_path_ = path;
  std::size_t slash = path.rfind(u'\\');
  if (torrent_name_) torrent_name_->SetText(slash == std::u16string::npos ? path : path.substr(slash + 1));
  if (remove_button_) remove_button_->SetVisible(true);
  if (add_button_) add_button_->SetVisible(false);
}

void CDownloadTaskForm::ForgetTorrent() {
  // The file goes with its name: OK must not send a torrent the user removed.
  torrent_path_.clear();
  if (torrent_name_) torrent_name_->SetText(std::u16string());
  if (remove_button_) remove_button_->SetVisible(false);
  if (add_button_) add_button_->SetVisible(true);
}

bool CDownloadTaskForm::OnClick(ui::EventArgs* args) {
  std::u16string name = args && args->pSender ? args->pSender->GetName() : std::u16string();
  if (name == u"opt_url") {
    if (pages_) pages_->SelectItem(u"tab_0");
  } else if (name == u"opt_bt") {
    if (pages_) pages_->SelectItem(u"tab_1");
  } else if (name == u"btn_change_path") {
    ChangeFolder();
  } else if (name == u"btn_add_bt") {
    ChooseTorrent();
  } else if (name == u"btn_remove_bt") {
    ForgetTorrent();
  } else if (name == u"btn_cancel") {
    Close();
  } else if (name == u"btn_ok") {
    Submit();
  }
  return true;
}

void CDownloadTaskForm::ChangeFolder() {
  BROWSEINFOW info;
  info.hwndOwner = GetHWND();
  info.lpszTitle = u"选择文件路径";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return;
  char16_t path[MAX_PATH + 1] = {};
  BOOL got = SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  if (!got) return;
  std::u16string folder = path;
  AppendBackslash(folder);
  if (folder_box_) folder_box_->SetText(folder);
}

void CDownloadTaskForm::ChooseTorrent() {
  char16_t file[260] = {};
  OPENFILENAMEW dialog;
  dialog.hwndOwner = GetHWND();
  dialog.lpstrFilter = u"Torrent Files\0*.torrent\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = 260;
  dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (GetOpenFileNameW(&dialog)) SetTorrentFile(file);
}

void CDownloadTaskForm::Submit() {
  std::u16string folder = folder_box_ ? folder_box_->GetText() : std::u16string();
  if (pages_ && pages_->GetCurSel() != kLinksPage)
    SubmitTorrent(folder);
  else
    SubmitLinks(folder);
}

void CDownloadTaskForm::SubmitTorrent(const std::u16string& folder) {
  if (torrent_path_.empty()) {
    MessageBoxW(GetHWND(), u"请选择要下载的种子文件！", kCaption, MB_OK);
    return;
  }
  if (!CAria2TaskMgr::GetInstance().AddLink(torrent_path_, folder)) {
    logkit::Warn("add-download dialog: the engine did not take the torrent {}", os::Utf16ToUtf8(torrent_path_));
    MessageBoxW(GetHWND(), u"种子文件未能添加到下载，请检查文件后重试。", kCaption, MB_OK);
    return;
  }
  Finish();
}

void CDownloadTaskForm::SubmitLinks(const std::u16string& folder) {
  std::vector<std::u16string> lines =
      SplitByDelimiters(links_box_ ? links_box_->GetText() : std::u16string(), u"\r\n");
  if (lines.empty()) {
    MessageBoxW(GetHWND(), u"请先加入下载链接！", kCaption, MB_OK);
    return;
  }
  std::vector<std::u16string> refused;
  for (const std::u16string& line : lines) {
    std::optional<std::u16string> link = LinkOfLine(line);
    if (!link || !CAria2TaskMgr::GetInstance().AddLink(*link, folder)) {
      logkit::Warn("add-download dialog: the engine did not take {}", os::Utf16ToUtf8(line));
      refused.push_back(line);
    }
  }
  if (refused.empty()) {
    Finish();
    return;
  }
  // What was taken is gone from the box; what was not stays, and is named.
  std::u16string kept;
  for (const std::u16string& line : refused) kept += (kept.empty() ? u"" : u"\r\n") + line;
  if (links_box_) links_box_->SetText(kept);
  MessageBoxW(GetHWND(), (u"以下链接未能添加到下载：\r\n" + kept).c_str(), kCaption, MB_OK);
}

void CDownloadTaskForm::Finish() {
  if (ok_button_) ok_button_->SetEnabled(false);
  Close();
}
