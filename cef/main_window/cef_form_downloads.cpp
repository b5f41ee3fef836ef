// Downloads in the main window: the download manager's start-up, the task
// lists' share of the progress and delete/retry messages, the add-download
// dialog, and the natives "DownloadFile", "GetSoftState", "cancelinstall".
//
// Not built yet: every method below does nothing; the natives are null, so
// the pages get "Function does not exist." for them.
#include "cef/main_window/cef_form.h"

void CefForm::StartIconWorker(HWND) {}

void CefForm::StartDownloadManager(HWND) {}

void CefForm::HandProgressToDownloads(const std::u16string&) {}

void CefForm::RemoveDownloadTask(int) {}

void CefForm::RetryDownload(int softid) { OnDeleteDownload(softid); }

void CefForm::OpenDownloadFolder() {}

void CefForm::OpenDownloadDialog(const std::u16string&) {}

void CefForm::OnDownloadEngineNotice(const std::u16string&) {}

CppFunction CefForm::DownloadFileNative() { return nullptr; }

CppFunction CefForm::GetSoftStateNative() { return nullptr; }

CppFunction CefForm::CancelInstallNative() { return nullptr; }
