// The uninstall pane (page 2 of "main_tab", layout "uninstall_pane.xml"):
// its build, filters, sort, search, rows, detail panel and the uninstall
// messages, and the uninstall manager's start-up.
//
// Not built yet: every method below does nothing.
#include "cef/main_window/cef_form.h"

void CefForm::InitUninstallPane() {}

void CefForm::StartUninstallManager(HWND) {}

bool CefForm::OnSelect(ui::EventArgs*) { return true; }

void CefForm::OnUninstallItemFound(WPARAM, LPARAM) {}

void CefForm::OnUninstallListReady(WPARAM, LPARAM) {}

void CefForm::OnUninstallSoft(WPARAM, LPARAM) {}

void CefForm::ShowSoftTip(WPARAM, LPARAM) {}

void CefForm::OnUninstallResult(WPARAM, LPARAM) {}
