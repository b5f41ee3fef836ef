// The download windows in the main window: the download manager window, the
// add-download dialog for links and torrents handed over by later starts, and
// the download engine's completion notices.
#include "cef/main_window/cef_form.h"

#include "cef/aria2/aria2_task_mgr.h"
#include "cef/download_windows/download_windows.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/window/win_api.h"

namespace {

// The manager hangs from the download button: 175 pixels left of it, 10
// below its top edge (at 96 dpi).
constexpr int kManagerOffsetX = -175;
constexpr int kManagerOffsetY = 10;

}  // namespace

void CefForm::OpenDownloadDialog(const std::u16string& text) { OpenDownloadTaskDialog(GetHWND(), text); }

void CefForm::ShowDownloadManager() {
  // While a download runs the ring stands in the button's place and the
  // hidden button keeps the rectangle of its last layout: the manager hangs
  // from what is shown.
  ui::Control* button = download_circleprogress_ && download_circleprogress_->IsVisible()
                            ? static_cast<ui::Control*>(download_circleprogress_)
                            : FindControl(u"btn_down");
  ui::UiRect rect = button ? button->GetPos() : ui::UiRect();
  // The ring sits inside the button's place by its margin; the manager
  // opens at the same place either way.
  if (button && button == download_circleprogress_) {
    rect.left -= button->GetMargin().left;
    rect.top -= button->GetMargin().top;
  }
  ui::DpiManager* dpi = ui::DpiManager::GetInstance();
  POINT anchor{rect.left + dpi->ScaleValue(kManagerOffsetX), rect.top + dpi->ScaleValue(kManagerOffsetY)};
  ClientToScreen(GetHWND(), &anchor);
  ShowDownloadManagerAt(GetHWND(), ui::CPoint(anchor.x, anchor.y));
}

void CefForm::OnDownloadEngineNotice(const std::u16string& text) {
  aria2::NoticeOutcome outcome = CAria2TaskMgr::GetInstance().HandleNotice(text);
  logkit::Info("download engine: notice \"{}\" handled ({})", os::Utf16ToUtf8(text), static_cast<int>(outcome));
}
