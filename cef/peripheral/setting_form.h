// The settings window: the download folder and its free space, the notice
// switches, the Control Panel entry and the close behaviour. Every change is
// written at once (settings file, product ini); there is no OK button.
#pragma once

#include <string>

#include "platform/ui/core/event.h"
#include "platform/ui/window/window_impl_base.h"

namespace ui {
class CheckBox;
class Option;
class RichEdit;
class TabBox;
}  // namespace ui

class SettingForm : public ui::WindowImplBase {
 public:
  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"setting.xml"; }
  std::u16string GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;

  // Shows the free space of the download folder's volume.
  void UpdateFreeSpace();
  std::u16string DownloadFolder() const { return download_folder_; }

  static constexpr char16_t kClassName[] = u"Setting";

 private:
  bool OnClicked(ui::EventArgs* args);
  bool OnSelectChanged(ui::EventArgs* args);
  bool ChangeDownloadFolder();
  void OpenDownloadFolder();
  void ShowDownloadFolder();

  ui::TabBox* tab_ = nullptr;
  ui::CheckBox* chk_right_menu_ = nullptr;
  ui::CheckBox* chk_control_panel_ = nullptr;
  ui::CheckBox* chk_update_ = nullptr;
  ui::RichEdit* download_path_ = nullptr;
  ui::Control* lbl_free_size_ = nullptr;
  std::u16string download_folder_;
};
