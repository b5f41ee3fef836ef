// One row of the download manager window: a catalogue download's icon, name
// and state ("%d%%  %s" with a bar growing behind the row while it
// downloads), its delete button, and its retry button once it failed. A
// downloaded row runs or shows its file on a double-click. The buttons only
// tell the main window (UM_DELETE_DOWNLOAD, UM_RETRY_DOWNLOAD) and take the
// row out of the list at once.
#pragma once

#include <functional>
#include <string>

#include "cef/downloads/soft_item_record.h"
#include "platform/ui/control/list.h"

namespace ui {
class Button;
class Label;
class Progress;
}  // namespace ui

class DownloadItem : public ui::ListContainerElement {
 public:
  static constexpr char16_t kLayout[] = u"cef/download_item.xml";
  // The width the bar is measured against while the row has none yet.
  static constexpr int kUnplacedRowWidth = 284;

  explicit DownloadItem(HWND owner);

  // Fills the row once its layout is loaded; the record is copied.
  void InitItem(const std::u16string& icon_path, int softid, const std::u16string& name,
                const std::u16string& file_name, int state, const SoftItemRecord& record, bool downloaded);
  void Update(int state, int progress, const std::u16string& speed);

  // Run after the row took itself out of its list (delete, retry).
  void SetOnRemoved(std::function<void()> on_removed) { on_removed_ = std::move(on_removed); }

  bool OnDeleteClick(ui::EventArgs* args);
  bool OnRetryClick(ui::EventArgs* args);
  bool OnDoubleClick(ui::EventArgs* args);

  int softid() const { return softid_; }
  const SoftItemRecord& record() const { return record_; }

  // What the state line says: "%d%%  %s" while downloading, "安装中",
  // "下载失败，请重试", else "正在准备下载".
  static std::u16string StateText(int state, int progress, const std::u16string& speed);
  // The bar's width for a row `row_width` wide (0: not placed yet).
  static int ProgressBarWidth(int row_width, int progress);

 private:
  // Takes the row out of its list; the row is gone afterwards.
  void RemoveSelf();

  HWND owner_;
  std::function<void()> on_removed_;
  int softid_ = 0;
  std::u16string name_;
  std::u16string file_name_;
  SoftItemRecord record_;
  ui::Control* control_img_ = nullptr;
  ui::Label* label_title_ = nullptr;
  ui::Label* label_progress_ = nullptr;
  ui::Label* label_state_ = nullptr;
  ui::Progress* progress_ = nullptr;
  ui::Button* btn_del_ = nullptr;
  ui::Button* btn_retry_ = nullptr;
};

// What a double-click on a downloaded row does with the file the record was
// downloaded to: an "exe" is run, anything else is shown in the file
// manager. A file that is no longer there does nothing. True when the shell
// was asked.
bool OpenDownloadedFile(const SoftItemRecord& record);
