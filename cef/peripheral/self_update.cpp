#include "cef/peripheral/self_update.h"

#include <atomic>

#include "cef/peripheral/fennick_form.h"
#include "cef/peripheral/version_check.h"
#include "foundation/path_utils.h"
#include "foundation/process_runner.h"
#include "platform/log/log.h"
#include "platform/os/window_calls.h"

namespace {

// Only the UI thread reads and writes it; atomic for the tests' threads.
std::atomic<bool> g_check_running{false};

void OnVersionAnswer(HWND main_window, bool newer) {
  g_check_running = false;
  if (!IsWindow(main_window) || FindWindowW(kUpdaterWindowClass, nullptr)) return;
  if (newer) {
    std::u16string updater = GetExeDir() + u"Fennick.exe";
    if (!RunProcess(updater, u"", 0)) logkit::Warn("update: the updater could not be started");
    return;
  }
  ShowFennickForm(main_window);
}

}  // namespace

void OnMenuUpdate(HWND main_window) {
  if (HWND updater = FindWindowW(kUpdaterWindowClass, nullptr)) {
    // In front of the main window, where the user looks.
    SetWindowPos(updater, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(updater);
    return;
  }
  if (g_check_running.exchange(true)) return;
  StartVersionCheck([main_window](bool newer) { OnVersionAnswer(main_window, newer); });
}
