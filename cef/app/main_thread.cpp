#include "cef/app/main_thread.h"

#include "browser/native_view_host.h"
#include "cef/app/startup_cleanup.h"
#include "cef/common/program_identity.h"
#include "cef/main_window/cef_form.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/module_file.h"
#include "platform/os/resources.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr int kSkinResourceId = 131;
constexpr LONG kMainWindowStyle = 0x00CE0000;  // caption, system menu, sizing frame, minimise box

}  // namespace

MiscThread::~MiscThread() = default;

void MiscThread::Init() { nbase::ThreadManager::RegisterThread(kMiscThreadId); }

void MiscThread::Cleanup() { nbase::ThreadManager::UnregisterThread(); }

MainThread::MainThread(std::u16string command_text)
    : nbase::FrameworkThread("MainThread"), command_text_(std::move(command_text)) {}

MainThread::~MainThread() = default;

void MainThread::Init() {
  std::u16string log_folder = (os::ProgramFolder() + u"log").substr(0, 259);
  logkit::SetFolder(log_folder);
  logkit::SetLevel(logkit::Level::kTrace);
  if (!logkit::Start())
    logkit::Error("entry: the log folder {} cannot be used", os::Utf16ToUtf8(log_folder));
  logkit::Info("entry: first instance starts");
  RemoveStaleWriteSiblings();

  nbase::ThreadManager::RegisterThread(kUiThreadId);

  misc_thread_ = std::make_unique<MiscThread>();
  if (!misc_thread_->Start()) logkit::Error("entry: the background thread did not start");

  if (!OpenSkinArchive()) logkit::Error("entry: the skin archive cannot be opened");
  // Without a display the kit stays display-less: the program still runs,
  // its windows are not shown.
  if (!uigtk::InstallGtkWindowSystem()) logkit::Error("entry: no display; the windows are not shown");
  ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
  browser::InstallKitViewHost();

  CreateMainWindow();
}

bool MainThread::OpenSkinArchive() {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(kSkinResourceId), u"THEME");
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  DWORD size = SizeofResource(nullptr, resource);
  const void* bytes = LockResource(loaded);
  if (!bytes || size == 0) return false;
  if (ui::GlobalManager::IsUseZip()) ui::GlobalManager::CloseResZip();
  return ui::GlobalManager::OpenResZip(bytes, size, "");
}

void MainThread::CreateMainWindow() {
  // The kit owns the window from here on.
  auto* main_window = new CefForm(command_text_);
  HWND window = main_window->Create(nullptr, kMainWindowCaption, kMainWindowStyle, 0, false, ui::UiRect());
  if (!window) {
    logkit::Error("entry: the main window cannot be made");
    delete main_window;
    return;
  }
  main_window->CenterWindow();
  main_window->ShowWindow(true, true);
  // Brought to the front without taking the focus from where the user is.
  RECT rect{};
  GetWindowRect(window, &rect);
  SetWindowPos(window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Sleep(50);
  SetWindowPos(window, HWND_NOTOPMOST, rect.left, rect.top, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
}

void MainThread::Cleanup() {
  if (ui::GlobalManager::IsUseZip()) ui::GlobalManager::CloseResZip();
  ui::GlobalManager::ReleaseRenderFactory();
  ui::GlobalManager::Shutdown();
  if (misc_thread_) {
    // A long task (an installer, an uninstall) may still hold the background
    // thread: the exit does not wait for it past the bound, and the thread,
    // left to run, keeps its object until the process ends.
    DWORD bound = static_cast<DWORD>(os::SettingNumber("misc_thread_stop_wait_ms", 5000));
    if (misc_thread_->StopWithin(bound))
      misc_thread_.reset();
    else
      misc_thread_.release();
  }
  MarkQuitting();
  nbase::ThreadManager::UnregisterThread();
  logkit::Info("entry: UI loop ended");
}
