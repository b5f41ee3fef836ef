// One row of the uninstall pane's list: an installed program (icon, name,
// install date, size, uninstall button, a detail button while the pointer is
// over it) or a residue row (its picture and a clean button). The buttons
// only tell the main window: UM_UNINSTALL_SOFT and UM_SHOW_SOFT_TIP with the
// record's index.
#pragma once

#include <cstdint>
#include <string>

#include "cef/uninstall/uninstall_records.h"
#include "platform/ui/control/list.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class UninstallItem : public ui::ListContainerElement {
 public:
  static constexpr char16_t kLayout[] = u"cef/uninstall_item.xml";
  static constexpr char16_t kResidueMark[] = u"residual";

  explicit UninstallItem(HWND owner);
  ~UninstallItem() override;

  // Fills the row once its layout is loaded; everything kept is copied.
  void InitItem(const UninstallSoftRecord& record);
  void HandleMessage(ui::EventArgs& msg) override;

  // The busy state: "卸载中...." in place of the date and size.
  void SetBusy(bool busy);
  void SetUninstallEnabled(bool enabled);

  int record_index() const { return record_index_; }
  const std::u16string& row_identity() const { return row_identity_; }
  const std::u16string& display_name() const { return display_name_; }
  std::uint64_t size() const { return size_; }
  const SYSTEMTIME& install_date() const { return install_date_; }
  const std::u16string& date_text() const { return date_text_; }
  bool residue() const { return residue_; }

 private:
  bool OnUninstallClick(ui::EventArgs* args);
  bool OnShowTipClick(ui::EventArgs* args);

  ui::Control* icon_ = nullptr;
  ui::Button* uninstall_button_ = nullptr;
  ui::Button* detail_button_ = nullptr;
  ui::Label* name_label_ = nullptr;
  ui::Label* date_label_ = nullptr;
  ui::Label* size_label_ = nullptr;
  int record_index_ = -1;
  std::u16string row_identity_;
  std::u16string display_name_;
  std::uint64_t size_ = 0;
  SYSTEMTIME install_date_{};
  std::u16string date_text_;
  bool residue_ = false;
  HWND owner_ = nullptr;
  ui::Box* label_box_ = nullptr;
  ui::Box* loading_box_ = nullptr;
};

// "2023-06-12 " and a line feed, of a UTC date shown in local time; empty
// for an unknown date.
std::u16string FormatInstallDate(const SYSTEMTIME& utc_date);

// The picture a program row shows for a record's icon text.
std::u16string RowIconImage(const std::u16string& icon_text);
