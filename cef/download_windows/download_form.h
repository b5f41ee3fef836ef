// The download manager window: the small pop-up under the title bar's
// download button with two tabs, the catalogue downloads in progress and the
// downloaded packages, one DownloadItem row per task of the download
// manager's lists. It hides itself when it loses the focus; its rows are
// built afresh every time it is shown and on every tab switch, and between
// those they change only through OnProgress and their own buttons.
#pragma once

#include <string>
#include <vector>

#include "cef/downloads/soft_item_record.h"
#include "platform/ui/core/event.h"
#include "platform/ui/core/ui_types.h"
#include "platform/ui/window/window_impl_base.h"

class CDownLoadTaskMgr;

namespace ui {
class Box;
class Control;
class ListBox;
class Option;
}  // namespace ui

class DownloadForm : public ui::WindowImplBase {
 public:
  // The manager's class, caption and id (the add-download dialog has a class
  // of its own, so the download button finds only this window).
  static constexpr char16_t kClassName[] = u"Download";
  static constexpr int kTabDownloading = 0;
  static constexpr int kTabDownloaded = 1;

  // `manager`: the lists shown (the process-wide download manager when null).
  DownloadForm(HWND owner, int anchor_x, int anchor_y, CDownLoadTaskMgr* manager = nullptr);

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"download.xml"; }
  std::u16string GetWindowClassName() const override { return kClassName; }
  std::u16string GetWindowId() const override { return kClassName; }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void InitWindow() override;

  bool OnClick(ui::EventArgs* args);
  // Rebuilds the rows of the tab shown, places the window below its anchor
  // (kept inside the monitor's work area) and shows it in front.
  void Popup();
  void SetAnchor(const ui::CPoint& anchor) { anchor_ = anchor; }
  // Shows a tab (0 in progress, 1 downloaded): its option and picture, and
  // every row afresh from the download manager's lists.
  void ShowTab(int tab);
  // One progress JSON: its row is updated, or removed in state 0 or 3.
  // False for a text that does not parse or a program not shown.
  bool OnProgress(const std::u16string& json);
  // Deletes every task of the running list (the exit with downloads
  // pending); needs no window.
  void DeleteAllTasks();
  // The main window deleted the task: its record leaves the shown ones (the
  // row has removed itself).
  void ForgetRecord(int softid);

  int current_tab() const { return current_tab_; }
  const std::vector<SoftItemRecord>& shown_records() const { return shown_records_; }
  ui::ListBox* list() const { return list_; }

 private:
  CDownLoadTaskMgr& manager() const;
  // An empty tab says so.
  void ShowEmptyHint();

  HWND owner_;
  ui::CPoint anchor_;
  int flags_;
  CDownLoadTaskMgr* manager_;
  HWND own_window_ = nullptr;
  int current_tab_ = kTabDownloading;
  std::vector<SoftItemRecord> shown_records_;
  std::vector<SoftItemRecord> running_copy_;
  ui::ListBox* list_ = nullptr;
  ui::Option* downlaod_now_ = nullptr;
  ui::Option* download_complete_ = nullptr;
  ui::Control* btn_download_path_ = nullptr;
  ui::Box* box_download_ = nullptr;
  ui::Control* lbl_empty_ = nullptr;
};
