// Stop signals as console control events: who gets them, and what happens
// when nobody takes one.
#include "platform/os/console_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "tests/support/wait_until.h"

namespace {

std::atomic<int> last_kind{-1};
std::atomic<int> taken{0};
std::atomic<int> declined{0};

BOOL Take(DWORD kind) {
  last_kind = static_cast<int>(kind);
  ++taken;
  return TRUE;
}

BOOL Decline(DWORD) {
  ++declined;
  return FALSE;
}

TEST(ConsoleControl, EachStopSignalReachesTheHandlerAddedLastAsItsEvent) {
  ASSERT_TRUE(SetConsoleCtrlHandler(Decline, TRUE));
  ASSERT_TRUE(SetConsoleCtrlHandler(Take, TRUE));
  const struct {
    int signal_number;
    int kind;
  } kCases[] = {{SIGINT, CTRL_C_EVENT}, {SIGHUP, CTRL_CLOSE_EVENT}, {SIGTERM, CTRL_SHUTDOWN_EVENT}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.signal_number);
    const int before = taken;
    ASSERT_EQ(::kill(::getpid(), c.signal_number), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return taken == before + 1; }));
    EXPECT_EQ(last_kind, c.kind);
  }
  // The handler that took each event was the only one asked.
  EXPECT_EQ(declined, 0);
  EXPECT_TRUE(SetConsoleCtrlHandler(Take, FALSE));
  EXPECT_TRUE(SetConsoleCtrlHandler(Decline, FALSE));
  EXPECT_FALSE(SetConsoleCtrlHandler(Take, FALSE));
  EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
}

TEST(ConsoleControlDeathTest, ASignalNoHandlerTakesEndsTheProcessAsWithoutHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal_number : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(
        {
          SetConsoleCtrlHandler(Decline, TRUE);
          ::kill(::getpid(), signal_number);
          for (;;) ::pause();
        },
        testing::KilledBySignal(signal_number), "");
  }
}

}  // namespace
