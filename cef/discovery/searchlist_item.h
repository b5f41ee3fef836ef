// One row of the search drop-down: icon, name and an install button that
// shows while the mouse is over the row ("安装", "打开", or "已安装" disabled).
#pragma once

#include <string>

#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"

namespace discovery {

class SearchlistItem : public ui::ListContainerElement {
 public:
  SearchlistItem(HWND owner, HWND popup);

  // Loads the row's layout, fills it and asks whether the program is installed.
  void InitItem(int index, int softid, const std::u16string& icon_path, const std::u16string& name);
  void HandleMessage(ui::EventArgs& msg) override;

  int Softid() const { return softid_; }
  const std::u16string& Name() const { return name_; }
  void SetIcon(const std::u16string& icon_path);
  void ShowInstallButton(bool show);
  // The row under the mouse is tinted.
  void SetHighlighted(bool highlighted);
  ui::Button* InstallButton() const { return install_button_; }

 private:
  bool OnInstallClick(ui::EventArgs* args);

  int index_ = -1;
  int softid_ = 0;
  std::u16string name_;
  ui::Control* box_soft_ = nullptr;
  ui::Control* soft_image_ = nullptr;
  ui::Label* soft_name_ = nullptr;
  ui::Button* install_button_ = nullptr;
  bool installed_ = false;
  std::u16string main_file_;
  HWND owner_window_;
  HWND popup_window_;
};

}  // namespace discovery
