/*
 * Shows one hot word with its rank and, on a click, has the owner window search for it. InitItem
 * stores the row's position in HotWords(), and OnClick reads the word from that list again,
 * ignoring entries without a positive softid.
 */
#include "cef/discovery/hotword_item.h"

#include "cef/common/window_messages.h"
#include "cef/discovery/hot_word_cfg_mgr.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/core/global_manager.h"

namespace discovery {

HotwordItem::HotwordItem(CHotWordCfgMgr& config, HWND owner, HWND popup)
    : config_(config), owner_window_(owner), popup_window_(popup) {}

void HotwordItem::InitItem(int index, const std::u16string& word) {
  ui::GlobalManager::FillBoxWithCache(this, u"cef/hotword_item_new.xml");
  index_ = index;
  word_ = word;
  word_button_ = dynamic_cast<ui::Button*>(FindSubControl(u"hotword"));
  number_label_ = dynamic_cast<ui::Label*>(FindSubControl(u"lbl_num"));
  if (word_button_) {
    word_button_->SetText(word);
    word_button_->AttachClick(ToWeakCallback([this](ui::EventArgs* args) { return OnClick(args); }));
  }
  if (number_label_) {
    number_label_->SetText(os::Utf8ToUtf16(std::to_string(index + 1)));
    // The first three words stand out.
    if (index >= 0 && index < 3) number_label_->SetClass(u"lbl_num_" + os::Utf8ToUtf16(std::to_string(index + 1)));
  }
}

bool HotwordItem::OnClick(ui::EventArgs*) {
  if (!config_.IsLoaded()) return false;
  const SoftItemRecordList& words = config_.HotWords();
  if (index_ < 0 || static_cast<std::size_t>(index_) >= words.size() || words[index_].softid <= 0) return false;
  // The search reads the search box, so the word must be in it first: this call returns after the
  // owner has handled it, before the search is queued.
  SendMessageW(owner_window_, UM_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&words[index_].name), 0);
  PostMessageW(owner_window_, UM_SEARCH_KEYWORD, 0, 0);
  return true;
}

}  // namespace discovery
