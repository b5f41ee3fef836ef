// A row of the hot-word pop-up: its number (the first three stand out) and
// the word; clicking the word searches for it.
#pragma once

#include <string>

#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"

class CHotWordCfgMgr;

namespace discovery {

class HotwordItem : public ui::ListContainerElement {
 public:
  HotwordItem(CHotWordCfgMgr& config, HWND owner, HWND popup);
  void InitItem(int index, const std::u16string& word);
  ui::Button* WordButton() const { return word_button_; }
  ui::Label* NumberLabel() const { return number_label_; }

 private:
  bool OnClick(ui::EventArgs* args);

  CHotWordCfgMgr& config_;
  int index_ = -1;
  std::u16string word_;
  ui::Button* word_button_ = nullptr;
  ui::Label* number_label_ = nullptr;
  HWND owner_window_;
  HWND popup_window_;
};

}  // namespace discovery
