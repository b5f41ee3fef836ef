// The update list and the update badge: the scanner's start-up, what a
// finished scan changes, the stored update list, and the natives of the
// installed programs and the ignore list.
//
// Not built yet: every method below does nothing; the natives are null, so
// the pages get "Function does not exist." for them.
#include "cef/main_window/cef_form.h"

void CefForm::StartInstalledServices(HWND) {}

void CefForm::FetchUpdateExemptionList(HWND) {}

void CefForm::OnSoftScanDone(WPARAM, LPARAM) {}

void CefForm::ShowUpdateCount(int) {}

void CefForm::BuildUpdateList() {}

void CefForm::RefreshUpdateCount() {}

CppFunction CefForm::GetSoftListNative() { return nullptr; }

CppFunction CefForm::GetUpdateListNative() { return nullptr; }

CppFunction CefForm::CheckSoftInstallNative() { return nullptr; }

CppFunction CefForm::GetAutoUpdateListNative() { return nullptr; }

CppFunction CefForm::SetIgnoreSoftNative() { return nullptr; }

CppFunction CefForm::GetIgnoreSoftNative() { return nullptr; }

CppFunction CefForm::DeleteIgnoreSoftNative() { return nullptr; }
