#include "cef/uninstall/uninstall_item.h"

#include <fmt/format.h>

#include "cef/common/window_messages.h"
#include "cef/uninstall/uninstall_icons.h"
#include "cef/uninstall/uninstall_manager.h"
#include "foundation/string_utils.h"
#include "platform/os/text.h"
#include "platform/os/time_zone.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/button.h"
#include "platform/ui/core/event.h"

namespace {

constexpr int kResidueDateWidth = 70;

template <typename T>
T* Find(ui::Box* box, const char16_t* name) {
  return dynamic_cast<T*>(box->FindSubControl(name));
}

}  // namespace

std::u16string FormatInstallDate(const SYSTEMTIME& utc_date) {
  if (utc_date.wYear == 0) return {};
  SYSTEMTIME local = utc_date;
  SystemTimeToTzSpecificLocalTime(nullptr, &utc_date, &local);
  return os::Utf8ToUtf16(fmt::format("{}-{:02}-{:02} ", local.wYear, local.wMonth, local.wDay)) + u'\n';
}

std::u16string RowIconImage(const std::u16string& icon_text) {
  return ProgramIconImage(IconPathFromDisplayIcon(icon_text));
}

UninstallItem::UninstallItem(HWND owner) : owner_(owner) {}

UninstallItem::~UninstallItem() = default;

void UninstallItem::InitItem(const UninstallSoftRecord& record) {
  record_index_ = record.index;
  row_identity_ = RowIdentity(record);
  display_name_ = record.display_name;
  install_date_ = record.install_date;
  residue_ = record.residue;
  icon_ = FindSubControl(u"control_img");
  uninstall_button_ = Find<ui::Button>(this, u"btn_uninstall");
  detail_button_ = Find<ui::Button>(this, u"btn_showtip");
  name_label_ = Find<ui::Label>(this, u"label_name");
  date_label_ = Find<ui::Label>(this, u"label_date");
  size_label_ = Find<ui::Label>(this, u"label_size");
  label_box_ = Find<ui::Box>(this, u"hbox_label");
  loading_box_ = Find<ui::Box>(this, u"hbox_loading");
  if (detail_button_) detail_button_->SetVisible(false);
  size_ = 0;
  if (record.size != 0) {
    size_ = record.size;
    if (size_label_) size_label_->SetText(FormatByteSize(record.size));
  }
  if (name_label_) {
    name_label_->SetText(record.display_name);
    name_label_->SetToolTipText(record.display_name);
  }
  date_text_ = FormatInstallDate(record.install_date);
  if (record.residue) {
    if (date_label_) {
      date_label_->SetText(u"-");
      date_label_->SetFixedWidth(kResidueDateWidth);
    }
    if (uninstall_button_) {
      uninstall_button_->SetText(record.button_text);
      uninstall_button_->SetDataID(kResidueMark);
    }
    if (icon_) icon_->SetBkImage(ProgramIconImage(record.icon, kDefaultResidueIcon));
  } else {
    if (date_label_) date_label_->SetText(date_text_);
    if (icon_) icon_->SetBkImage(RowIconImage(record.icon));
  }
  if (uninstall_button_)
    uninstall_button_->AttachClick(ToWeakCallback([this](ui::EventArgs* args) { return OnUninstallClick(args); }));
  if (detail_button_)
    detail_button_->AttachClick(ToWeakCallback([this](ui::EventArgs* args) { return OnShowTipClick(args); }));
}

void UninstallItem::HandleMessage(ui::EventArgs& msg) {
  if (msg.Type == ui::kEventMouseMove) {
    if (uninstall_button_ && uninstall_button_->GetDataID() == kResidueMark) return;
    if (detail_button_) detail_button_->SetVisible(true);
  } else if (msg.Type == ui::kEventMouseLeave) {
    if (detail_button_) detail_button_->SetVisible(false);
  }
  ui::ListContainerElement::HandleMessage(msg);
}

void UninstallItem::SetBusy(bool busy) {
  if (label_box_) label_box_->SetVisible(!busy);
  if (loading_box_) loading_box_->SetVisible(busy);
}

void UninstallItem::SetUninstallEnabled(bool enabled) {
  if (uninstall_button_) uninstall_button_->SetEnabled(enabled);
}

bool UninstallItem::OnUninstallClick(ui::EventArgs*) {
  SendMessageW(owner_, UM_UNINSTALL_SOFT, static_cast<WPARAM>(record_index_), 0);
  return true;
}

bool UninstallItem::OnShowTipClick(ui::EventArgs*) {
  SendMessageW(owner_, UM_SHOW_SOFT_TIP, static_cast<WPARAM>(record_index_), 0);
  return true;
}
