/*
 * Receives requests from other starts as window messages and logs them. A shared-memory message
 * brings only a kind number; the text is fetched from the block that belongs to that kind, at once
 * for a download and on the background thread for an engine notice. Messages it does not know go
 * to the base class, and its destruction asks the CEF manager to quit.
 */
#include "cef/app/stand_in_main_window.h"

#include "browser/cef_manager.h"
#include "cef/app/program_identity.h"
#include "foundation/handover.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"

namespace {

std::string Utf8(const std::u16string& text) { return os::Utf16ToUtf8(text); }

}  // namespace

StandInMainWindow::StandInMainWindow(std::u16string command_text) : command_text_(std::move(command_text)) {}

std::u16string StandInMainWindow::GetWindowClassName() const { return kMainWindowClass; }

void StandInMainWindow::InitWindow() {
  logkit::Info("main window: ready, command text \"{}\"", Utf8(command_text_));
}

LRESULT StandInMainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case UM_HANDOVER_SHARED_MEMORY:
      OnSharedMemoryHandover(wparam);
      return 0;
    case UM_OPEN_PAGE:
      logkit::Info("main window: UM_OPEN_PAGE {} {}", wparam, lparam);
      return 0;
    default:
      return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
  }
}

void StandInMainWindow::OnSharedMemoryHandover(WPARAM kind) {
  if (kind == 1) {
    std::u16string text = TakeHandOverText(kUrlSharedMemory);
    logkit::Info("main window: UM_HANDOVER_SHARED_MEMORY 1 {}", Utf8(text));
    return;
  }
  if (kind == 2) {
    // The engine's completion is handled on the background thread, which
    // reads the block itself.
    nbase::ThreadManager::PostTask(kMiscThreadId, [] {
      // The task captures nothing from the window, so it stays valid if the window is destroyed
      // before the task runs.
      std::u16string text = TakeHandOverText(kGidSharedMemory);
      logkit::Info("main window: UM_HANDOVER_SHARED_MEMORY 2 {}", Utf8(text));
    });
    return;
  }
  logkit::Warn("main window: UM_HANDOVER_SHARED_MEMORY with unknown kind {}", kind);
}

LRESULT StandInMainWindow::OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
  logkit::Info("main window: destroyed");
  // The quit request is what ends the UI loop; without it the program would keep running with no
  // main window.
  CefManager::GetInstance()->PostQuitMessage(0);
  return ui::WindowImplBase::OnDestroy(message, wparam, lparam, handled);
}
