// Closing the main window and ending the program.
//
// Built so far: closing destroys the window (the kit's default), and the
// window's destruction quits the browser manager, which ends the UI loop.
// The close prompt, the tray and the exit sequences come later.
#include "cef/main_window/cef_form.h"

#include "browser/cef_manager.h"
#include "platform/log/log.h"

LRESULT CefForm::OnClose(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
  return nim_comp::ShadowWndBase::OnClose(message, wparam, lparam, handled);
}

LRESULT CefForm::OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
  logkit::Info("main window: destroyed");
  CefManager::GetInstance()->PostQuitMessage(0);
  return nim_comp::ShadowWndBase::OnDestroy(message, wparam, lparam, handled);
}

LRESULT CefForm::OnCloseChoice(UINT, WPARAM, LPARAM) { return 0; }
