// The running main window and the messages other processes send it.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/window_calls.h"
#include "tests/e2e/program_run.h"

namespace {

using Start = e2e::ProgramRun;
using e2e::World;

constexpr UINT kWmClose = 0x0010;
constexpr UINT kDownloadProgress = 1124;  // wParam: a pointer to a progress text
constexpr UINT kShowSearchList = 1148;

}  // namespace

TEST(MainWindowProcess, MessagesWithPointersFromAnotherProcessAreDroppedAndLogged) {
  World world;
  Start run(world, {});
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  HWND window = FindWindowW(u"Orlenmark", u"岚柏软件管家");
  ASSERT_NE(window, nullptr);
  // A pointer of this process means nothing in the program's.
  EXPECT_TRUE(PostMessageW(window, kDownloadProgress, 0x12345678, 0));
  EXPECT_EQ(SendMessageW(window, kShowSearchList, 0xdead, 0xbeef), 0);
  EXPECT_TRUE(run.WaitForLog("main window: message 1124 from another process dropped")) << run.Log();
  EXPECT_TRUE(run.WaitForLog("main window: message 1148 from another process dropped")) << run.Log();
  EXPECT_FALSE(run.Exited());
  // What a later start sends is still taken.
  PostMessageW(window, 1143, 2, 0);
  EXPECT_TRUE(run.WaitForLog("main window: UM_OPEN_PAGE 2 0")) << run.Log();
  PostMessageW(window, kWmClose, 0, 0);
  EXPECT_EQ(run.Wait(), 0);
}
