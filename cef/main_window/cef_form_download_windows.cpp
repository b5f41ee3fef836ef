// The download windows in the main window: the download manager window, the
// add-download dialog for links and torrents handed over by later starts, and
// the download engine's completion notices.
#include "cef/main_window/cef_form.h"

void CefForm::OpenDownloadDialog(const std::u16string&) {}

void CefForm::ShowDownloadManager() {}

void CefForm::OnDownloadEngineNotice(const std::u16string&) {}
