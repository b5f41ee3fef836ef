// The engine manager's parts that need no running engine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "browser/cef_manager.h"
#include "browser/message_box.h"
#include "platform/os/environment.h"
#include "browser/ui_tasks.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tests/support/main_loop.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the program folder at an empty temporary one for each test, so a test decides for itself
// whether the "cef" folder exists.
class ProgramDir : public ::testing::Test {
 protected:
  void SetUp() override { os::OverrideSetting("program_dir", dir.path()); }
  void TearDown() override { os::OverrideSetting("program_dir", std::nullopt); }
  testsupport::TempDir dir;
};

TEST_F(ProgramDir, AMissingRuntimeFolderShowsTheMessageAndEndsWithZero) {
  // In this style the child process runs the test binary afresh up to this test, rather than going
  // on from a fork, which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The box handler writes its mark only when both text and caption match, so the pattern checks
  // the wording too. If AddCefDirToPath returned, the statement would finish without an exit and
  // the test would fail.
  EXPECT_EXIT(
      {
        browser::SetMessageBoxHandler([](const std::u16string& text, const std::u16string& caption) {
          if (text == u"请解压Cef.rar压缩包" && caption == u"提示") fputs("[box shown]", stderr);
        });
        CefManager::GetInstance()->AddCefDirToPath();
        fputs("[went on]", stderr);
      },
      ::testing::ExitedWithCode(0), "\\[box shown\\]");
}

TEST_F(ProgramDir, TheRuntimeFolderGoesFirstOnThePath) {
  // The folder has to exist before the call, or the program would show its message and end, as in
  // the test above.
  std::filesystem::create_directory(dir / "cef");
  std::u16string runtime = os::WindowsPath(dir.path()) + u"\\cef";
  // With the variable removed, the expected value is just the runtime folder and a semicolon. It
  // is then read as "PATH" and "path", which shows that case does not matter in names. The second
  // call puts the folder in front once more, giving it twice.
  os::SetWindowsEnvironmentVariable(u"Path", std::nullopt);
  CefManager::GetInstance()->AddCefDirToPath();
  EXPECT_EQ(os::WindowsEnvironmentVariable(u"PATH").value_or(u"?"), runtime + u";");
  CefManager::GetInstance()->AddCefDirToPath();
  EXPECT_EQ(os::WindowsEnvironmentVariable(u"path").value_or(u"?"), runtime + u";" + runtime + u";");
  EXPECT_EQ(os::WindowsEnvironmentVariable(u"ComSpec").value_or(u"?"), runtime + u"\\dummy_cmd.exe");
  // The environment is shared by the whole process, so the changed Path and ComSpec must not reach
  // later tests. A failed EXPECT above does not skip this line.
  os::ResetWindowsEnvironment();
}

TEST_F(ProgramDir, SettingsNameTheDataFolderAndCreateIt) {
  // Neither "a" nor "b" exists yet, so the whole chain has to be created. The trailing backslash
  // is needed because file names are appended directly: data + "cef.log".
  std::u16string data = os::WindowsPath(dir / "a/b") + u"\\";
  CefSettings s;
  CefManager::GetInstance()->GetCefSettings(data, s);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
  EXPECT_EQ(s.no_sandbox, 1);
  EXPECT_EQ(s.multi_threaded_message_loop, 1);
  EXPECT_EQ(s.windowless_rendering_enabled, 0);
  EXPECT_EQ(s.cache_path.text, data + u"CefLocalStorage");
  EXPECT_EQ(s.log_file.text, data + u"cef.log");
}

TEST(CefManagerQuit, WithNoBrowserTheLoopEndsOnALaterTurn) {
  int quits = 0, code = -1;
  browser::SetUiQuitHandler([&](int c) {
    ++quits;
    code = c;
  });
  CefManager::GetInstance()->PostQuitMessage(3);
  EXPECT_EQ(quits, 0) << "never inside the call";
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return quits == 1; }));
  EXPECT_EQ(code, 3);
  // The handler refers to this test's local variables, so it has to be removed before they go out
  // of scope.
  browser::SetUiQuitHandler(nullptr);
}

// A browser that never reports its close holds the end back for the bound
// (a timer never fires early), and then the program ends all the same: the
// wait it counted and names is the bound, not more (a wall-clock upper limit
// would fail on a loaded machine, where timers fire late).
TEST(CefManagerQuit, ABrowserThatNeverClosesDelaysTheEndOnlyUpToTheBound) {
  os::OverrideSetting("engine_quit_wait_ms", std::string("1000"));
  int quits = 0;
  browser::SetUiQuitHandler([&](int) { ++quits; });
  // Only the count is raised; it stands for an open browser. The manager is one object for the
  // whole process, so the count is taken back at the end, or later quits would wait as well.
  CefManager::GetInstance()->AddBrowserCount();
  testsupport::StderrCapture log;
  // Taken before the quit is asked, so the measured time covers the whole wait and cannot come out
  // shorter than the timer.
  const auto asked = std::chrono::steady_clock::now();
  CefManager::GetInstance()->PostQuitMessage(0);
  EXPECT_TRUE(testsupport::RunLoopUntil([&] { return quits == 1; }));
  const auto waited = std::chrono::steady_clock::now() - asked;
  const std::string lines = log.Stop();
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 1000);
  EXPECT_NE(lines.find("1 browser(s) still open 1000 ms after the quit was asked; quitting anyway"),
            std::string::npos)
      << lines;
  EXPECT_EQ(CefManager::GetInstance()->GetBrowserCount(), 1) << "ended with the browser still open";
  CefManager::GetInstance()->SubBrowserCount();
  browser::SetUiQuitHandler(nullptr);
  os::OverrideSetting("engine_quit_wait_ms", std::nullopt);
}

// A browser that closes while the quit waits ends the wait: with a bound far
// beyond the loop's own limit, the end still comes.
TEST(CefManagerQuit, ABrowserThatClosesEndsTheWaitBeforeTheBound) {
  // The bound is an hour, so if the loop ends within its own limit, the timer cannot be what ended
  // it.
  os::OverrideSetting("engine_quit_wait_ms", std::string("3600000"));
  int quits = 0;
  browser::SetUiQuitHandler([&](int) { ++quits; });
  CefManager::GetInstance()->AddBrowserCount();
  CefManager::GetInstance()->PostQuitMessage(0);
  EXPECT_EQ(quits, 0);
  // Brings the count back to zero, which is what lets the waiting quit go through.
  CefManager::GetInstance()->SubBrowserCount();
  EXPECT_TRUE(testsupport::RunLoopUntil([&] { return quits == 1; }));
  browser::SetUiQuitHandler(nullptr);
  os::OverrideSetting("engine_quit_wait_ms", std::nullopt);
}

// CefExecuteProcess gives -1 in the main process, which then carries on; in a sub-process it gives
// an exit code of zero or more.
TEST(CefManagerProcess, TheProgramIsNoEngineSubProcess) {
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
}

}  // namespace
