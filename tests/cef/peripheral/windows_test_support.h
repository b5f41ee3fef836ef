// The world of the peripheral windows' tests: a prefix, a runtime folder, a
// program folder and a settings file of their own, two local catalogue servers (one offers no
// newer version, one does), the program's skin from the source tree with a
// plain owner window, and the kit on the GTK window system of a display of
// the process's own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window/window_impl_base.h"
#include "tests/support/catalogue_server.h"

namespace peripheraltest {

struct World {
  testsupport::TempDir dir;
  testsupport::CatalogueServer server;  // offers no newer version
  testsupport::CatalogueServer newer;   // offers version 200
  std::string skin;                     // the disk skin root
  std::string settings_file;            // host path of the settings file
  std::string opened_file;              // what the shell opener was given, one line each
  std::string dialog_record;            // the scripted dialogs' record
  std::string stand_in_logs;            // where Fennick.exe records its starts
  World();
  // Points the signed API and the catalogue at one of the servers.
  void Use(const testsupport::CatalogueServer& which);
};
World& TheWorld();

// The main window's stand-in: a plain kit window the peripheral windows are
// owned by.
class OwnerWindow : public ui::WindowImplBase {
 public:
  std::u16string GetSkinFolder() override { return u"test"; }
  std::u16string GetSkinFile() override { return u"owner.xml"; }
  std::u16string GetWindowClassName() const override { return u"PeripheralTestOwner"; }
};

class PeripheralWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs `body` on the kit's UI thread with an owner window shown; the
  // windows left open are destroyed afterwards.
  void RunWithOwner(const std::function<void(OwnerWindow*)>& body);
  bool has_display_ = false;
};

// Serves the UI loop until `done` holds (bounded only against hangs).
bool PumpUntil(const std::function<bool()>& done, int64_t timeout_ms = 30000);
void PumpFor(int64_t ms);
// Clicks a control of a window as the user's pointer would.
void ClickControl(ui::Window* window, const std::u16string& name);
// A screenshot in the process's screenshot folder ("<name>.png"); its host path.
std::string Screenshot(HWND window, const std::string& name);
// Lines of a text file (empty when missing).
std::vector<std::string> Lines(const std::string& host_file);
std::string ReadIni(const std::string& host_file, const char* section, const char* key);
// The "swiper" native's parameter for these picture addresses.
std::string Images(const std::vector<std::string>& urls);
// The carousel's overlay window, when one is open.
ui::WindowImplBase* Overlay();

}  // namespace peripheraltest
