#include "cef/peripheral/setting_form.h"

#include <fmt/format.h>

#include "cef/peripheral/download_folder.h"
#include "foundation/controlPanelEntry.h"
#include "foundation/path_utils.h"
#include "foundation/serverApi.h"
#include "foundation/settingsFile.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/file_checks.h"
#include "platform/os/profile.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/shell/win_shell.h"

namespace {

constexpr char16_t kSoftSection[] = u"soft";

std::u16string ReadProductIni(const char16_t* key) {
  char16_t value[64] = {};
  std::u16string ini = CServerApi::Get().IniPath();
  GetPrivateProfileStringW(kSoftSection, key, u"", value, 64, ini.c_str());
  return value;
}

void WriteProductIni(const char16_t* key, const char16_t* value) {
  std::u16string ini = CServerApi::Get().IniPath();
  if (!WritePrivateProfileStringW(kSoftSection, key, value, ini.c_str()))
    logkit::Warn("settings: cannot write [soft] {} to the product ini", os::Utf16ToUtf8(key));
}

template <class T>
T* Find(ui::Window* window, const char16_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

}  // namespace

void SettingForm::InitWindow() {
  ui::Box* root = GetRoot();
  root->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
  auto on_select = ToWeakCallback([this](ui::EventArgs* args) { return OnSelectChanged(args); });
  root->AttachBubbledEvent(ui::kEventSelect, on_select);
  root->AttachBubbledEvent(ui::kEventUnSelect, on_select);

  tab_ = Find<ui::TabBox>(this, u"setting_tab");
  chk_right_menu_ = Find<ui::CheckBox>(this, u"chk_right_menu");
  chk_control_panel_ = Find<ui::CheckBox>(this, u"chk_control_pannel");
  chk_update_ = Find<ui::CheckBox>(this, u"chk_update");
  auto* opt_exit = Find<ui::Option>(this, u"optExit");
  auto* opt_tray = Find<ui::Option>(this, u"optTray");
  auto* chk_prompt = Find<ui::CheckBox>(this, u"chkPrompt");

  bool exits = ReadProductIni(u"CloseWnd") == u"Yes";
  if (opt_exit && exits) opt_exit->Selected(true, false);
  if (opt_tray && !exits) opt_tray->Selected(true, false);
  if (chk_prompt) chk_prompt->Selected(ReadProductIni(u"ShowExitMsg") == u"No", false);
  if (tab_) tab_->SelectItem(0);

  if (chk_right_menu_) chk_right_menu_->Selected(SettingsFile::ReadSwitch(kSettingNotifyRightMenuInIcon) != 0, false);
  if (chk_control_panel_)
    chk_control_panel_->Selected(SettingsFile::ReadSwitch(kSettingInsertControlPanel) != 0, false);
  if (chk_update_) chk_update_->Selected(SettingsFile::ReadSwitch(kSettingNotifyNeedUpdate) != 0, false);

  SettingsFile::GetDownloadPath(download_folder_);
  if (download_folder_.empty()) {
    download_folder_ = DefaultDownloadFolder();
    if (!download_folder_.empty())
      WritePrivateProfileStringW(kSettingsSection, kSettingDownloadPath, download_folder_.c_str(),
                                 SettingsFile::Path().c_str());
  }
  download_path_ = Find<ui::RichEdit>(this, u"download_path");
  lbl_free_size_ = FindControl(u"lbl_free_size");
  ShowDownloadFolder();
}

void SettingForm::ShowDownloadFolder() {
  if (download_path_) {
    download_path_->SetText(download_folder_);
    download_path_->SetToolTipText(download_folder_);
  }
  UpdateFreeSpace();
}

void SettingForm::UpdateFreeSpace() {
  if (!lbl_free_size_) return;
  if (auto free_bytes = FreeBytesOfFolder(download_folder_))
    lbl_free_size_->SetText(FormatByteSize(*free_bytes));
}

bool SettingForm::OnClicked(ui::EventArgs* args) {
  if (!args->pSender) return true;
  std::u16string name = args->pSender->GetName();
  if (name == u"opt_down_setting" || name == u"opt_remind_setting" || name == u"opt_close_setting") {
    if (tab_) tab_->SelectItem(name == u"opt_down_setting" ? 0 : name == u"opt_remind_setting" ? 1 : 2);
  } else if (name == u"btn_change_path") {
    return ChangeDownloadFolder();
  } else if (name == u"btn_open_path") {
    OpenDownloadFolder();
  }
  return true;
}

bool SettingForm::ChangeDownloadFolder() {
  BROWSEINFOW info;
  info.hwndOwner = GetHWND();
  info.lpszTitle = u"选择文件路径";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return false;
  char16_t path[MAX_PATH + 1] = {};
  BOOL got = SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  if (!got) return false;
  download_folder_ = StoredFormOfPickedFolder(path);
  if (!download_folder_.empty() &&
      !WritePrivateProfileStringW(kSettingsSection, kSettingDownloadPath, download_folder_.c_str(),
                                  SettingsFile::Path().c_str()))
    logkit::Warn("settings: cannot store the download folder");
  ShowDownloadFolder();
  return true;
}

void SettingForm::OpenDownloadFolder() {
  // Only a folder that exists: the shell would hand anything else to the
  // desktop's opener as a document or an address.
  if (!os::IsFolderThroughLinks(download_folder_)) {
    logkit::Warn("settings: the download folder {} does not exist", os::Utf16ToUtf8(download_folder_));
    return;
  }
  ShellExecuteW(nullptr, u"open", download_folder_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool SettingForm::OnSelectChanged(ui::EventArgs* args) {
  if (!args->pSender) return true;
  std::u16string name = args->pSender->GetName();
  bool selected = args->Type == ui::kEventSelect;
  if (name == u"chk_right_menu") {
    SettingsFile::WriteNumber(kSettingNotifyRightMenuInIcon, selected ? 1 : 0);
  } else if (name == u"chk_update") {
    SettingsFile::WriteNumber(kSettingNotifyNeedUpdate, selected ? 1 : 0);
  } else if (name == u"chk_control_pannel") {
    if (selected) AddControlPanelEntry(GetExeDir() + u"Orlenmark.exe", ControlPanelArguments(5));
    else RemoveControlPanelEntry();
  } else if (name == u"chkPrompt") {
    WriteProductIni(u"ShowExitMsg", selected ? u"No" : u"Yes");
  } else if (name == u"optExit" && selected) {
    WriteProductIni(u"CloseWnd", u"Yes");
  } else if (name == u"optTray" && selected) {
    WriteProductIni(u"CloseWnd", u"No");
  }
  return true;
}
