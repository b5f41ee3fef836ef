/*
 * Shows the loaded hot-word configuration as two columns, numbered words and software tiles.
 * Filling is tried when the window is initialised and again whenever it is shown, so a pop-up
 * created before the fetch ended catches up later. Rows and tiles receive their list position,
 * which their click handlers use to find the entry again.
 */
#include "cef/discovery/hotword_form.h"

#include "cef/discovery/hot_word_cfg_mgr.h"
#include "cef/discovery/hotsoft_item.h"
#include "cef/discovery/hotword_item.h"
#include "cef/discovery/popup_placement.h"
#include "cef/discovery/soft_lookups.h"
#include "platform/ui/window/win_api.h"

namespace discovery {

HotwordForm::HotwordForm(HWND owner, const ui::CPoint& anchor, int flags, CHotWordCfgMgr* config)
    : anchor_(anchor), flags_(flags), owner_window_(owner), config_(config ? config : &CHotWordCfgMgr::GetInstance()) {}

void HotwordForm::InitWindow() {
  // Set before filling, because rows and tiles take this handle in their constructors.
  own_window_ = GetHWND();
  hot_words_box_ = dynamic_cast<ui::Box*>(FindControl(u"tbox_hotword"));
  hot_soft_box_ = dynamic_cast<ui::Box*>(FindControl(u"tbox_hotsoft"));
  FillIfLoaded();
}

void HotwordForm::Popup() { discovery::Popup(*this, anchor_, flags_, true); }

LRESULT HotwordForm::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    // Swallowed here, so the base class sees neither double clicks nor right-button input.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CONTEXTMENU:
      return 0;
    case WM_SHOWWINDOW:
      // Filled when shown; shown without the activation, which stays with
      // the search box (see Popup).
      if (wParam) FillIfLoaded();
      break;
    default:
      break;
  }
  return ui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void HotwordForm::FillIfLoaded() {
  if (filled_ || !config_->IsLoaded()) return;
  // Guards against duplicates: InitWindow and a later WM_SHOWWINDOW both get here, and the fill
  // functions append without clearing. The lists don't change once loaded, so one fill is enough.
  filled_ = true;
  FillHotWords();
  FillHotSoft();
}

void HotwordForm::FillHotWords() {
  if (!hot_words_box_) return;
  const SoftItemRecordList& words = config_->HotWords();
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto* row = new HotwordItem(*config_, owner_window_, own_window_);
    hot_words_box_->Add(row);
    row->InitItem(static_cast<int>(i), words[i].name);
  }
}

void HotwordForm::FillHotSoft() {
  if (!hot_soft_box_) return;
  const SoftItemRecordList& soft = config_->HotSoft();
  for (std::size_t i = 0; i < soft.size(); ++i) {
    auto* tile = new HotsoftItem(*config_, owner_window_, own_window_);
    hot_soft_box_->Add(tile);
    tile->InitItem(static_cast<int>(i), soft[i].softid, soft[i].name, SoftIconPath(soft[i].softid));
  }
}

}  // namespace discovery
