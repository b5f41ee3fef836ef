// The about box and the settings window on the GTK window system.
#include <filesystem>

#include "cef/peripheral/about_form.h"
#include "cef/peripheral/peripheral_windows.h"
#include "cef/peripheral/setting_form.h"
#include "foundation/serverApi.h"
#include "foundation/settingsFile.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/window/win_api.h"
#include "tests/cef/peripheral/windows_test_support.h"

namespace peripheraltest {
namespace {

namespace fs = std::filesystem;
using AboutAndSettings = PeripheralWindowTest;

TEST_F(AboutAndSettings, AboutShowsTheVersionOpensThePagesAndBlocksTheOwnerOnce) {
  RunWithOwner([&](OwnerWindow* owner) {
    AboutForm* about = ShowAboutWindow(owner->GetHWND());
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(owner->IsEnabled());
    EXPECT_EQ(about->FindControl(u"version")->GetText(), u"version：" + CServerApi::Get().version_show_w);
    EXPECT_EQ(about->FindControl(u"soft_name")->GetText(), u"岚柏软件管家");
    EXPECT_EQ(ShowAboutWindow(owner->GetHWND()), about);  // brought forward, not opened twice
    Screenshot(about->GetHWND(), "about");

    std::filesystem::remove(TheWorld().opened_file);
    ClickControl(about, u"soft_name");
    ClickControl(about, u"btn_privacy");
    ASSERT_TRUE(PumpUntil([&] { return !Lines(TheWorld().opened_file).empty(); }));
    std::vector<std::string> opened = Lines(TheWorld().opened_file);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], TheWorld().server.base_url() + "/quellora/privacypolicy.html");

    ClickControl(about, u"closebtn");
    ASSERT_TRUE(PumpUntil([&] { return owner->IsEnabled(); }));
  });
}

TEST_F(AboutAndSettings, SettingsReadAndWriteTheSettingsFileAndTheProductIni) {
  World& world = TheWorld();
  std::filesystem::remove(world.settings_file);
  SettingsFile::SetPath(os::WindowsPath(world.settings_file));
  std::string ini = world.server.ini_file();
  std::string picked = world.dir / "picked downloads";
  fs::create_directories(picked);
  os::OverrideSetting("dialog_answers", os::Utf16ToUtf8(os::WindowsPath(picked)));
  RunWithOwner([&](OwnerWindow* owner) {
    SettingForm* settings = ShowSettingsWindow(owner->GetHWND());
    ASSERT_NE(settings, nullptr);
    // A missing settings file: every switch on, the default folder made and stored.
    for (const char16_t* name : {u"chk_update", u"chk_right_menu", u"chk_control_pannel"})
      EXPECT_TRUE(dynamic_cast<ui::CheckBox*>(settings->FindControl(name))->IsSelected()) << os::Utf16ToUtf8(name);
    std::u16string folder = settings->DownloadFolder();
    EXPECT_TRUE(folder.ends_with(u"\\ravuzuz\\download\\")) << os::Utf16ToUtf8(folder);
    EXPECT_TRUE(fs::is_directory(os::HostPath(folder).value_or("")));
    EXPECT_EQ(ReadIni(world.settings_file, "ravuzuz", "ravuzuz_download_path"), os::Utf16ToUtf8(folder));
    EXPECT_NE(settings->FindControl(u"lbl_free_size")->GetText(), u"--");
    EXPECT_TRUE(dynamic_cast<ui::Option*>(settings->FindControl(u"optTray"))->IsSelected());
    Screenshot(settings->GetHWND(), "settings_download");

    ClickControl(settings, u"btn_change_path");
    std::u16string stored = os::WindowsPath(picked) + u"\\";
    EXPECT_EQ(settings->DownloadFolder(), stored);
    EXPECT_EQ(settings->FindControl(u"download_path")->GetText(), stored);
    EXPECT_EQ(ReadIni(world.settings_file, "ravuzuz", "ravuzuz_download_path"), os::Utf16ToUtf8(stored));
    Screenshot(settings->GetHWND(), "settings_download_picked");

    ClickControl(settings, u"opt_remind_setting");
    ClickControl(settings, u"chk_update");
    EXPECT_EQ(ReadIni(world.settings_file, "ravuzuz", "ravuzuz_notify_needupdate"), "0");
    Screenshot(settings->GetHWND(), "settings_remind");

    ClickControl(settings, u"opt_close_setting");
    ClickControl(settings, u"optExit");
    ClickControl(settings, u"chkPrompt");
    EXPECT_EQ(ReadIni(ini, "soft", "CloseWnd"), "Yes");
    EXPECT_EQ(ReadIni(ini, "soft", "ShowExitMsg"), "No");
    Screenshot(settings->GetHWND(), "settings_close");
    ClickControl(settings, u"chkPrompt");
    ClickControl(settings, u"optTray");
    EXPECT_EQ(ReadIni(ini, "soft", "ShowExitMsg"), "Yes");
    EXPECT_EQ(ReadIni(ini, "soft", "CloseWnd"), "No");
  });
  std::vector<std::string> dialogs = Lines(world.dialog_record);
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().substr(0, 7), "folder\t");
  EXPECT_NE(dialogs.back().find("选择文件路径"), std::string::npos);
}

TEST_F(AboutAndSettings, ACancelledPickKeepsTheFolderAndAMissingFolderIsNotOpened) {
  World& world = TheWorld();
  std::string gone = world.dir / "gone";
  WritePrivateProfileStringW(u"ravuzuz", u"ravuzuz_download_path", (os::WindowsPath(gone) + u"\\").c_str(),
                             os::WindowsPath(world.settings_file).c_str());
  os::OverrideSetting("dialog_answers", "cancel");
  RunWithOwner([&](OwnerWindow* owner) {
    SettingForm* settings = ShowSettingsWindow(owner->GetHWND());
    ASSERT_NE(settings, nullptr);
    std::u16string before = settings->DownloadFolder();
    EXPECT_EQ(before, os::WindowsPath(gone) + u"\\");
    ClickControl(settings, u"btn_change_path");
    EXPECT_EQ(settings->DownloadFolder(), before);
    std::filesystem::remove(world.opened_file);
    ClickControl(settings, u"btn_open_path");
    PumpFor(300);
    EXPECT_TRUE(Lines(world.opened_file).empty());
  });
}

}  // namespace
}  // namespace peripheraltest
