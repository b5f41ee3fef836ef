// The world of the download windows' tests: the engine client's world (a
// prefix, a runtime folder, a program folder with the real engine launcher,
// a catalogue server for the test's files), a settings file of its own, the
// program's skin from the source tree, and the kit on the GTK window system
// of a display of the process's own. The main window stands in as a plain
// kit window that records the messages the download windows send it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window/window_impl_base.h"
#include "tests/cef/aria2/engine_world.h"

namespace dlwintest {

// One message the main window would have received.
struct Received {
  UINT message = 0;
  WPARAM wparam = 0;
};

class OwnerWindow : public ui::WindowImplBase {
 public:
  std::u16string GetSkinFolder() override { return u"test"; }
  std::u16string GetSkinFile() override { return u"owner.xml"; }
  std::u16string GetWindowClassName() const override { return u"DownloadWindowsTestOwner"; }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::vector<WPARAM> Of(UINT message) const;

  std::vector<Received> received;
};

class DownloadWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs `body` on the kit's UI thread with the owner window shown; windows
  // left open are destroyed afterwards.
  void RunWithOwner(const std::function<void(OwnerWindow*)>& body);

  // Files of the whole test process (settings, dialog record).
  static testsupport::TempDir& scratch();

  std::unique_ptr<enginetest::EngineWorld> world_;
  std::string settings_file_;
  std::string dialog_record_;
  bool has_display_ = false;
};

bool PumpUntil(const std::function<bool()>& done, int64_t timeout_ms = 30000);
void PumpFor(int64_t ms);
// A left click at the centre of a control, through the window's input.
void Click(ui::Window* window, const std::u16string& name);
void DoubleClick(ui::Window* window, ui::Control* control);
// A screenshot in the process's screenshot folder ("<folder>/<name>.png").
std::string Screenshot(HWND window, const std::string& name);
std::vector<std::string> Lines(const std::string& host_file);

}  // namespace dlwintest
