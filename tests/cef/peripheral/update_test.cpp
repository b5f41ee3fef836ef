// The "update" row against both answers of the server: the up-to-date window,
// or the updater program started.
#include <filesystem>

#include "cef/peripheral/fennick_form.h"
#include "cef/peripheral/self_update.h"
#include "foundation/serverApi.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/control/control.h"
#include "tests/cef/peripheral/windows_test_support.h"

namespace peripheraltest {
namespace {

using SelfUpdate = PeripheralWindowTest;

std::vector<ui::WindowImplBase*> UpdaterWindows() {
  return nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(kUpdaterWindowClass);
}

TEST_F(SelfUpdate, UpToDateShowsTheWindowOnceAndItsButtonClosesIt) {
  // The log folder belongs to the World shared by the tests, so a log left by another test would
  // break the check at the end that no updater was started.
  std::string log = TheWorld().stand_in_logs + "/Fennick.exe.log";
  std::filesystem::remove(log);
  RunWithOwner([&](OwnerWindow* owner) {
    OnMenuUpdate(owner->GetHWND());
    ASSERT_TRUE(PumpUntil([&] { return !UpdaterWindows().empty(); }));
    auto* form = dynamic_cast<FennickForm*>(UpdaterWindows().front());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FindControl(u"lbl_version")->GetText(), u"版本号：" + CServerApi::Get().version_show_w);
    // The owner is disabled while the window is open, which is why the test later waits for it to
    // be enabled again.
    EXPECT_FALSE(owner->IsEnabled());
    EXPECT_EQ(FindWindowW(kUpdaterWindowClass, nullptr), form->GetHWND());
    Screenshot(form->GetHWND(), "updater_up_to_date");

    // While it is open the row only brings it forward.
    OnMenuUpdate(owner->GetHWND());
    // Pumps for a fixed time because absence is being tested: a wrongly opened second window needs
    // the loop to run before it can appear.
    PumpFor(500);
    EXPECT_EQ(UpdaterWindows().size(), 1u);

    ClickControl(form, u"btn_cancel");
    ASSERT_TRUE(PumpUntil([&] { return UpdaterWindows().empty() && owner->IsEnabled(); }));
  });
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(SelfUpdate, ANewerVersionStartsTheUpdaterAndShowsNoWindow) {
  World& world = TheWorld();
  std::string log = world.stand_in_logs + "/Fennick.exe.log";
  std::filesystem::remove(log);
  // Nothing has to switch back afterwards, since SetUp selects the up-to-date server before each
  // test.
  world.Use(world.newer);
  RunWithOwner([&](OwnerWindow* owner) {
    OnMenuUpdate(owner->GetHWND());
    ASSERT_TRUE(PumpUntil([&] { return !Lines(log).empty(); }));
    // The start is already logged here; the extra time lets a window that opens late still be
    // caught.
    PumpFor(300);
    EXPECT_TRUE(UpdaterWindows().empty());
    EXPECT_TRUE(owner->IsEnabled());
  });
  std::vector<std::string> starts = Lines(log);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].find("Fennick.exe"), std::string::npos) << starts[0];
}

}  // namespace
}  // namespace peripheraltest
