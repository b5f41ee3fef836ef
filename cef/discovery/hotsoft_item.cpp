/*
 * Fills one hot-software tile from a layout and turns its clicks into actions. InitItem binds the
 * controls and records the install state; OnClick looks the entry up again by the stored index,
 * which must therefore be its position in HotSoft(). An installed program is started directly,
 * while page and install requests go to the owner window.
 */
#include "cef/discovery/hotsoft_item.h"

#include "cef/common/window_messages.h"
#include "cef/discovery/hot_word_cfg_mgr.h"
#include "cef/discovery/install_button.h"
#include "cef/discovery/soft_lookups.h"
#include "platform/os/window_calls.h"
#include "platform/ui/core/global_manager.h"

namespace discovery {

HotsoftItem::HotsoftItem(CHotWordCfgMgr& config, HWND owner, HWND popup)
    : config_(config), owner_window_(owner), popup_window_(popup) {}

void HotsoftItem::InitItem(int index, int softid, const std::u16string& name, const std::u16string& icon_path) {
  // Comes first because the lookups below search the controls this creates; one not found stays
  // null and is skipped.
  ui::GlobalManager::FillBoxWithCache(this, u"cef/hotsoft_item.xml");
  index_ = index;
  softid_ = softid;
  install_button_ = dynamic_cast<ui::Button*>(FindSubControl(u"btn_hotsoft_install"));
  icon_button_ = dynamic_cast<ui::Button*>(FindSubControl(u"soft_image"));
  name_button_ = dynamic_cast<ui::Button*>(FindSubControl(u"soft_name"));
  auto on_click = ToWeakCallback([this](ui::EventArgs* args) { return OnClick(args); });
  if (name_button_) {
    name_button_->SetText(name);
    name_button_->SetToolTipText(name);
    name_button_->AttachClick(on_click);
  }
  if (icon_button_) {
    icon_button_->SetBkImage(icon_path);
    icon_button_->AttachClick(on_click);
  }
  if (!install_button_) return;
  install_button_->AttachClick(on_click);
  installed_ = ShowInstallState(*install_button_, softid, main_file_);
}

bool HotsoftItem::OnClick(ui::EventArgs* args) {
  if (!config_.IsLoaded() || !args->pSender) return false;
  const SoftItemRecordList& soft = config_.HotSoft();
  if (index_ < 0 || static_cast<std::size_t>(index_) >= soft.size() || soft[index_].softid <= 0) return false;
  const SoftItemRecord& entry = soft[index_];
  std::u16string sender = args->pSender->GetName();
  bool opens_page = sender == u"soft_image" || sender == u"soft_name";
  bool installs = sender == u"btn_hotsoft_install" && !installed_;
  if (sender == u"btn_hotsoft_install" && installed_) {
    OpenMainFile(main_file_);
    return true;
  }
  if (!opens_page && !installs) return false;
  // Sent, not posted: the receiver gets a pointer to the entry's name, and lParam 0 marks it as
  // search-box text.
  SendMessageW(owner_window_, UM_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&entry.name), 0);
  // With softid 42, the install button posts (42, 1), the icon or name (42, 0).
  PostMessageW(owner_window_, UM_OPEN_SOFT_PAGE, static_cast<WPARAM>(entry.softid), installs ? 1 : 0);
  PostMessageW(popup_window_, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace discovery
