#include "cef/discovery/searchlist_item.h"

#include "cef/common/window_messages.h"
#include "cef/discovery/install_button.h"
#include "cef/discovery/soft_lookups.h"
#include "platform/os/window_calls.h"
#include "platform/ui/core/global_manager.h"

namespace discovery {

namespace {

constexpr char16_t kHighlightColor[] = u"search_row_hot";
constexpr char16_t kRowColor[] = u"white";

}  // namespace

SearchlistItem::SearchlistItem(HWND owner, HWND popup) : owner_window_(owner), popup_window_(popup) {}

void SearchlistItem::InitItem(int index, int softid, const std::u16string& icon_path, const std::u16string& name) {
  ui::GlobalManager::FillBoxWithCache(this, u"cef/searchlist_item.xml");
  index_ = index;
  softid_ = softid;
  name_ = name;
  box_soft_ = FindSubControl(u"box_soft");
  soft_image_ = FindSubControl(u"soft_image");
  soft_name_ = dynamic_cast<ui::Label*>(FindSubControl(u"soft_name"));
  install_button_ = dynamic_cast<ui::Button*>(FindSubControl(u"btn_search_install"));
  SetIcon(icon_path);
  if (soft_name_) {
    soft_name_->SetText(name);
    soft_name_->SetToolTipText(name);
  }
  if (!install_button_) return;
  install_button_->SetVisible(false);
  installed_ = ShowInstallState(*install_button_, softid, main_file_);
  install_button_->AttachClick(ToWeakCallback([this](ui::EventArgs* args) { return OnInstallClick(args); }));
}

void SearchlistItem::SetIcon(const std::u16string& icon_path) {
  if (soft_image_) soft_image_->SetBkImage(icon_path);
}

void SearchlistItem::ShowInstallButton(bool show) {
  if (install_button_) install_button_->SetVisible(show);
}

void SearchlistItem::SetHighlighted(bool highlighted) {
  if (box_soft_) box_soft_->SetBkColor(highlighted ? kHighlightColor : kRowColor);
}

void SearchlistItem::HandleMessage(ui::EventArgs& msg) {
  if (msg.Type == ui::kEventMouseMove) {
    PostMessageW(popup_window_, UM_SEARCH_ITEM_CLICK, static_cast<WPARAM>(index_), 0);
  } else if (msg.Type == ui::kEventMouseLeave) {
    ShowInstallButton(false);
    SetHighlighted(false);
  }
  ui::ListContainerElement::HandleMessage(msg);
}

bool SearchlistItem::OnInstallClick(ui::EventArgs* args) {
  if (!args->pSender || args->pSender->GetName() != u"btn_search_install") return false;
  if (!installed_) {
    SendMessageW(owner_window_, UM_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&name_), 0);
    PostMessageW(owner_window_, UM_OPEN_SOFT_PAGE, static_cast<WPARAM>(softid_), 1);
  } else {
    OpenMainFile(main_file_);
  }
  return true;
}

}  // namespace discovery
