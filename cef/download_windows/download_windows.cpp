#include "cef/download_windows/download_windows.h"

#include "cef/download_windows/download_form.h"
#include "cef/download_windows/download_task_form.h"
#include "foundation/handover.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/window/win_api.h"

namespace {

template <class Form>
Form* LiveWindow(const char16_t* class_and_id) {
  auto* form = dynamic_cast<Form*>(nim_comp::WindowsManager::GetInstance()->GetWindow(class_and_id, class_and_id));
  return form && form->IsWindow() && !form->IsDestroying() ? form : nullptr;
}

}  // namespace

CDownloadTaskForm* OpenDownloadTaskDialog(HWND main_window, const std::u16string& text) {
  if (text.empty()) return nullptr;
  if (auto* open = LiveWindow<CDownloadTaskForm>(CDownloadTaskForm::kClassName);
      open && open->GetTitle() == CDownloadTaskForm::kClassName) {
    logkit::Info("add-download dialog: one is open already; {} not opened", os::Utf16ToUtf8(text));
    return nullptr;
  }
  std::u16string unquoted;
  for (char16_t c : text)
    if (c != u'"') unquoted += c;
  if (!IsDownloadLink(unquoted) && !IsTorrentFilePath(unquoted)) return nullptr;

  auto* dialog = new CDownloadTaskForm(unquoted);
  if (!dialog->Create(main_window, CDownloadTaskForm::kClassName, WS_POPUP | WS_VISIBLE, 0, true)) {
    logkit::Error("add-download dialog: the window could not be made");
    delete dialog;
    return nullptr;
  }
  dialog->CenterWindow();
  dialog->ShowModalFake(main_window);
  return dialog;
}

DownloadForm* FindDownloadManager() { return LiveWindow<DownloadForm>(DownloadForm::kClassName); }

DownloadForm* VisibleDownloadManager() {
  DownloadForm* form = FindDownloadManager();
  return form && form->IsWindowVisible() ? form : nullptr;
}

DownloadForm* ShowDownloadManagerAt(HWND main_window, const ui::CPoint& anchor) {
  DownloadForm* form = FindDownloadManager();
  if (!form) {
    form = new DownloadForm(main_window, anchor.x, anchor.y);
    if (!form->Create(main_window, DownloadForm::kClassName, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true)) {
      logkit::Error("download window: the window could not be made");
      delete form;
      return nullptr;
    }
  }
  form->SetAnchor(anchor);
  form->Popup();
  return form;
}
