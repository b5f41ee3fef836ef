/*
 * Builds the surroundings in which the peripheral windows run under test, and the helpers that
 * drive them. One World, created on first use and shared by all tests of the process, redirects
 * the settings to a temporary folder and holds both catalogue servers. SetUp then selects the
 * up-to-date server and starts the window system and the kit, and TearDown undoes these in reverse
 * order. Test bodies run on the UI thread through RunWithOwner, and since the windows react only
 * while the loop is served, they pump it between an action and its check.
 */
#include "tests/cef/peripheral/windows_test_support.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cef/peripheral/swiper_form.h"
#include "foundation/serverApi.h"
#include "foundation/settingsFile.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/gtk/screenshot.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/window/win_api.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/program_folder.h"
#include "tests/support/script_files.h"

namespace fs = std::filesystem;

namespace peripheraltest {
namespace {

// The program's skin as stored, plus a layout for the owner window.
std::string MakeSkin(const std::string& root) {
  fs::path skin = fs::path(root) / "skin";
  fs::path theme = skin / "themes" / "default";
  fs::create_directories(theme / "test");
  fs::path source = fs::path(OM_SOURCE_DIR) / "skin";
  fs::create_directory_symlink(source / "images", skin / "images");
  // The theme folder is a real directory whose entries are linked one by one. Linking it as a
  // whole would make the owner.xml written below land in the source tree.
  for (const auto& entry : fs::directory_iterator(source / "themes" / "default"))
    fs::create_symlink(entry.path(), theme / entry.path().filename());
  std::ofstream(theme / "test" / "owner.xml")
      << R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1010,680"><VBox bkcolor="#FFF2F4F7"><Label text="岚柏软件管家" height="40" bkcolor="#FF2E8DEE" normaltextcolor="white" textpadding="12,0,0,0"/></VBox></Window>)";
  return root;
}

}  // namespace

World::World() : newer({"--offer-version", "200"}) {
  std::string run = dir / "run";
  ::mkdir(run.c_str(), 0700);
  os::OverrideSetting("runtime_dir", run);
  os::OverrideSetting("prefix", dir / "prefix");
  testsupport::LayOutProgramFolder(dir / "program");
  os::OverrideSetting("program_dir", dir / "program");
  stand_in_logs = dir / "stand-ins";
  fs::create_directories(stand_in_logs);
  os::OverrideSetting("stand_in_log_dir", stand_in_logs);
  opened_file = dir / "opened.txt";
  std::string opener = dir / "opener.sh";
  // The script appends its first argument as one line, so a test can read which files or addresses
  // were opened, in order, without starting a real program.
  testsupport::WriteScript(opener, "printf '%s\\n' \"$1\" >> '" + opened_file + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  os::OverrideSetting("opener", opener);
  dialog_record = dir / "dialogs.tsv";
  os::OverrideSetting("dialog_record", dialog_record);
  settings_file = dir / "data/settingdata.ini";
  SettingsFile::SetPath(os::WindowsPath(settings_file));
  skin = MakeSkin(dir / std::string("skin-root"));
  Use(server);
}

void World::Use(const testsupport::CatalogueServer& which) {
  std::string ini = which.ini_file();
  // Keeps the folder with its final slash: "/tmp/a/server.ini" becomes "/tmp/a/". The identity is
  // loaded again afterwards so that it belongs to the folder just set.
  CServerApi::Get().SetProgramDir(os::WindowsPath(ini.substr(0, ini.rfind('/') + 1)));
  CServerApi::Get().LoadIdentity();
}

World& TheWorld() {
  // Destroyed at exit, which stops the servers.
  static World world;
  return world;
}

void PeripheralWindowTest::SetUp() {
  has_display_ = gtktest::HasDisplay();
  // Skipping before TheWorld() is called means that no servers are started without a display.
  // TearDown still runs after a skip, which is why it checks the same flag.
  if (!has_display_) GTEST_SKIP() << "no display";
  World& world = TheWorld();
  ASSERT_TRUE(world.server.running() && world.newer.running());
  world.Use(world.server);
  ASSERT_TRUE(uigtk::InstallGtkWindowSystem());
  ui::DpiManager::GetInstance()->SetScale(100);
  ui::GlobalManager::SetDiskResourceFolder(world.skin);
  ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
}

void PeripheralWindowTest::TearDown() {
  if (!has_display_) return;
  // Scripted dialog answers are process-wide, so they are cleared here to keep them from answering
  // dialogs of the next test.
  os::OverrideSetting("dialog_answers", std::nullopt);
  ui::GlobalManager::Shutdown();
  uigtk::UninstallGtkWindowSystem();
}

// Runs the body and the clean-up in one task on the UI thread. A failed ASSERT in the body returns
// from the body only, so the windows it left open are still destroyed.
void PeripheralWindowTest::RunWithOwner(const std::function<void(OwnerWindow*)>& body) {
  testsupport::RunOnUiThread([&] {
    auto* owner = new OwnerWindow();
    ASSERT_TRUE(owner->Create(nullptr, u"岚柏软件管家", 0x00CE0000, 0, true));
    owner->CenterWindow();
    owner->ShowWindow(true, true);
    body(owner);
    for (ui::Window* window : ui::Window::AllWindows()) {
      // Only windows without an owner are destroyed directly; owned ones are left to their owner.
      // The IsWindow check skips those that are already closed.
      if (window->GetOwner() == nullptr && window->IsWindow()) window->DestroyNow();
    }
    PumpFor(50);
  });
}

bool PumpUntil(const std::function<bool()>& done, int64_t timeout_ms) { return uitest::Pump(done, timeout_ms); }

void PumpFor(int64_t ms) { uitest::PumpFor(ms); }

void ClickControl(ui::Window* window, const std::u16string& name) {
  ui::Control* control = window->FindControl(name);
  ASSERT_NE(control, nullptr) << os::Utf16ToUtf8(name);
  uitest::Click(window, control);
}

std::string Screenshot(HWND window, const std::string& name) {
  return gtktest::SaveShot(window, gtktest::ShotFolder(), name);
}

std::vector<std::string> Lines(const std::string& host_file) { return testsupport::ReadLines(host_file); }

std::string ReadIni(const std::string& host_file, const char* section, const char* key) {
  char16_t value[1024] = {};
  std::u16string path = os::WindowsPath(host_file);
  // A missing file, section or key gives the empty default, so callers cannot tell it from an
  // empty value. Longer values are cut to 1023 characters.
  GetPrivateProfileStringW(os::Utf8ToUtf16(section).c_str(), os::Utf8ToUtf16(key).c_str(), u"", value, 1024,
                           path.c_str());
  return os::Utf16ToUtf8(value);
}

std::string Images(const std::vector<std::string>& urls) {
  std::string text = R"({"src":[)";
  // The comma goes before every entry but the first: a and b give {"src":["a","b"]}, and no
  // addresses give an empty array. Addresses are inserted unescaped, so they must not contain
  // quotes or backslashes.
  for (size_t i = 0; i < urls.size(); ++i) text += (i ? ",\"" : "\"") + urls[i] + "\"";
  return text + "]}";
}

ui::WindowImplBase* Overlay() {
  return nim_comp::WindowsManager::GetInstance()->GetWindow(SwiperForm::kClassName, u"overlay");
}

}  // namespace peripheraltest
