#include "platform/os/handles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"

namespace {

TEST(Handles, AutoResetSignalsCollapseAndLowerIndexWins) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[2] = {stop, work};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(work);
  SetEvent(work);  // collapses into one signal
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(work);
  SetEvent(stop);
  // Both set: the stop event (index 0) is reported, the work signal is kept.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);  // manual reset stays set
  EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(stop));
  EXPECT_TRUE(CloseHandle(work));
  EXPECT_FALSE(CloseHandle(work));
  EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_FAILED);
}

TEST(Handles, WaitWakesOnSignalFromAnotherThreadAndTimesOut) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
  // Set only once this thread sleeps in its wait, so the wait is woken and
  // does not find the event set already.
  const pid_t waiter = ::gettid();
  std::thread setter([event, waiter] {
    testsupport::WaitUntil([&] { return testsupport::ThreadState(waiter) == 'S'; });
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

}  // namespace
