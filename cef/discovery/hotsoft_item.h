// A tile of the hot-word pop-up's "大家都在用": icon, name and an install
// button ("安装", "打开", or "已安装" disabled). Icon and name open the
// program's page; the button installs or starts it.
#pragma once

#include <string>

#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"

class CHotWordCfgMgr;

namespace discovery {

class HotsoftItem : public ui::ListContainerElement {
 public:
  HotsoftItem(CHotWordCfgMgr& config, HWND owner, HWND popup);
  void InitItem(int index, int softid, const std::u16string& name, const std::u16string& icon_path);
  ui::Button* InstallButton() const { return install_button_; }
  ui::Button* NameButton() const { return name_button_; }
  ui::Button* IconButton() const { return icon_button_; }

 private:
  bool OnClick(ui::EventArgs* args);

  CHotWordCfgMgr& config_;
  int index_ = -1;
  int softid_ = 0;
  ui::Button* install_button_ = nullptr;
  ui::Button* icon_button_ = nullptr;
  ui::Button* name_button_ = nullptr;
  bool installed_ = false;
  std::u16string main_file_;
  HWND owner_window_;
  HWND popup_window_;
};

}  // namespace discovery
