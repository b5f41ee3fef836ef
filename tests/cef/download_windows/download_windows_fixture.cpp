#include "tests/cef/download_windows/download_windows_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "foundation/settingsFile.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/gtk/screenshot.h"
#include "platform/ui/window/win_api.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/script_files.h"

namespace fs = std::filesystem;

namespace dlwintest {
namespace {

// The program's skin as stored, plus a layout for the owner window.
const std::string& SkinRoot() {
  static testsupport::TempDir* root = [] {
    auto* dir = new testsupport::TempDir();
    fs::path theme = fs::path(dir->path()) / "skin" / "themes" / "default";
    fs::create_directories(theme / "test");
    fs::path source = fs::path(OM_SOURCE_DIR) / "skin";
    fs::create_directory_symlink(source / "images", fs::path(dir->path()) / "skin" / "images");
    for (const auto& entry : fs::directory_iterator(source / "themes" / "default"))
      fs::create_symlink(entry.path(), theme / entry.path().filename());
    std::ofstream(theme / "test" / "owner.xml")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="900,600"><VBox bkcolor="#FFF2F4F7"><Label text="岚柏软件管家" height="40" bkcolor="#FF2E8DEE" normaltextcolor="white" textpadding="12,0,0,0"/></VBox></Window>)";
    return dir;
  }();
  return root->path();
}

}  // namespace

LRESULT OwnerWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_USER) received.push_back({message, wparam});
  return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
}

std::vector<WPARAM> OwnerWindow::Of(UINT message) const {
  std::vector<WPARAM> out;
  for (const Received& r : received)
    if (r.message == message) out.push_back(r.wparam);
  return out;
}

void DownloadWindowsTest::SetUp() {
  has_display_ = gtktest::HasDisplay();
  if (!has_display_) GTEST_SKIP() << "no display";
  world_ = std::make_unique<enginetest::EngineWorld>();
  testsupport::TempDir& dir = scratch();
  settings_file_ = dir / "settingdata.ini";
  std::filesystem::remove(settings_file_);
  SettingsFile::SetPath(os::WindowsPath(settings_file_));
  dialog_record_ = dir / "dialogs.tsv";
  std::filesystem::remove(dialog_record_);
  os::OverrideSetting("dialog_record", dialog_record_);
  ASSERT_TRUE(uigtk::InstallGtkWindowSystem());
  ui::DpiManager::GetInstance()->SetScale(100);
  ui::GlobalManager::SetDiskResourceFolder(SkinRoot());
  ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
}

void DownloadWindowsTest::TearDown() {
  if (!has_display_) return;
  os::OverrideSetting("dialog_answers", std::nullopt);
  os::OverrideSetting("dialog_record", std::nullopt);
  ui::GlobalManager::Shutdown();
  uigtk::UninstallGtkWindowSystem();
  world_.reset();
}

testsupport::TempDir& DownloadWindowsTest::scratch() {
  static testsupport::TempDir dir;
  return dir;
}

void DownloadWindowsTest::RunWithOwner(const std::function<void(OwnerWindow*)>& body) {
  testsupport::RunOnUiThread([&] {
    auto* owner = new OwnerWindow();
    ASSERT_TRUE(owner->Create(nullptr, u"岚柏软件管家", 0x00CE0000, 0, true));
    owner->SetPos(ui::UiRect(100, 100, 1000, 700), false, SWP_NOZORDER);
    owner->ShowWindow(true, true);
    // The window system's own focus events for the new window come first, as
    // they have long come for a main window the user works in.
    gtktest::Settle(300);
    body(owner);
    for (ui::Window* window : ui::Window::AllWindows())
      if (window->GetOwner() == nullptr && window->IsWindow()) window->DestroyNow();
    PumpFor(50);
  });
}

bool PumpUntil(const std::function<bool()>& done, int64_t timeout_ms) { return uitest::Pump(done, timeout_ms); }

void PumpFor(int64_t ms) { uitest::PumpFor(ms); }

void Click(ui::Window* window, const std::u16string& name) {
  ui::Control* control = window->FindControl(name);
  ASSERT_NE(control, nullptr) << os::Utf16ToUtf8(name);
  ASSERT_TRUE(control->IsVisible()) << os::Utf16ToUtf8(name);
  uitest::Click(window, control);
}

void DoubleClick(ui::Window* window, ui::Control* control) {
  LPARAM at = uitest::CenterOf(control);
  SendMessageW(window->GetHWND(), WM_MOUSEMOVE, 0, at);
  SendMessageW(window->GetHWND(), WM_LBUTTONDOWN, 0, at);
  SendMessageW(window->GetHWND(), WM_LBUTTONUP, 0, at);
  SendMessageW(window->GetHWND(), WM_LBUTTONDBLCLK, 0, at);
  SendMessageW(window->GetHWND(), WM_LBUTTONUP, 0, at);
}

std::string Screenshot(HWND window, const std::string& name) {
  return gtktest::SaveShot(window, gtktest::ShotFolder(), name);
}

std::vector<std::string> Lines(const std::string& host_file) { return testsupport::ReadLines(host_file); }

}  // namespace dlwintest
