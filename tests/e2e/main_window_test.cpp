// The running main window and the messages other processes send it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/os/window_calls.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/screen.h"

namespace {

using Start = e2e::ProgramRun;
using e2e::World;

constexpr UINT kWmClose = 0x0010;
constexpr UINT kDownloadProgress = 1124;  // wParam: a pointer to a progress text
constexpr UINT kShowSearchList = 1148;

}  // namespace

TEST(MainWindowProcess, OnTheDisplayTheWindowHasTheProgramsClassAndIcon) {
  World world;
  Start run(world, {});
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  // The X window whose WM_CLASS is the window class, with the icon.
  std::string ids = e2e::CommandOutput("xdotool search --classname '^Orlenmark$' 2>/dev/null");
  ASSERT_FALSE(ids.empty()) << "no X window of class Orlenmark";
  std::string found;
  std::istringstream lines(ids);
  for (std::string id; std::getline(lines, id);) {
    std::string properties = e2e::CommandOutput("xprop -id " + id + " WM_CLASS _NET_WM_ICON 2>/dev/null");
    if (properties.find("Icon (32 x 32)") != std::string::npos) found = properties;
  }
  EXPECT_NE(found.find("WM_CLASS(STRING) = \"Orlenmark\", \"Orlenmark\""), std::string::npos) << ids;
  EXPECT_FALSE(found.empty()) << "no window with the 32 x 32 icon";
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), kWmClose, 0, 0);
  EXPECT_EQ(run.Wait(), 0);
}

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
