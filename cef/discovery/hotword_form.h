// The hot-word pop-up under the empty search box: "今日热搜", a numbered list
// of up to ten hot words, and "大家都在用", tiles of hot software. Its content
// is the hot-word configuration (CHotWordCfgMgr).
#pragma once

#include <string>

#include "platform/ui/control/box.h"
#include "platform/ui/nim_comp/shadow_wnd_base.h"

class CHotWordCfgMgr;

namespace discovery {

inline constexpr char16_t kHotwordClass[] = u"Hotword";

class HotwordForm : public nim_comp::ShadowWndBase {
 public:
  // `config` is the configuration shown (the process-wide one by default).
  HotwordForm(HWND owner, const ui::CPoint& anchor, int flags, CHotWordCfgMgr* config = nullptr);

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"hotword_new.xml"; }
  std::u16string GetWindowClassName() const override { return kHotwordClass; }
  std::u16string GetWindowId() const override { return kHotwordClass; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  void Popup();
  void SetAnchor(const ui::CPoint& anchor) { anchor_ = anchor; }
  bool IsFilled() const { return filled_; }

 private:
  // Fills both columns once the configuration is there; a pop-up made before
  // it arrived fills itself when it is next shown.
  void FillIfLoaded();
  void FillHotWords();
  void FillHotSoft();

  ui::CPoint anchor_;
  int flags_;
  HWND owner_window_;
  HWND own_window_ = nullptr;
  CHotWordCfgMgr* config_;
  ui::Box* hot_words_box_ = nullptr;
  ui::Box* hot_soft_box_ = nullptr;
  bool filled_ = false;
};

}  // namespace discovery
