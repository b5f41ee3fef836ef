#include "platform/os/threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/os/processes.h"
#include "tests/support/wait_until.h"

namespace {

struct Shared {
  HANDLE go;
  std::atomic<DWORD> id{0};
  std::atomic<bool> finished{false};
};

DWORD Body(LPVOID parameter) {
  auto* shared = static_cast<Shared*>(parameter);
  shared->id = GetCurrentThreadId();
  WaitForSingleObject(shared->go, INFINITE);
  shared->finished = true;
  return 5;
}

TEST(Threads, HandleIsSignalledWhenTheBodyReturns) {
  Shared shared;
  shared.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, Body, &shared, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(shared.go);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(shared.id.load(), id);
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(CloseHandle(thread));
  CloseHandle(shared.go);
}

TEST(Threads, TerminateAbandonsAtOnceAndTheThreadRunsOn) {
  static Shared shared;  // the abandoned thread may outlive this test's frame
  shared.finished = false;  // an earlier run's thread has ended (waited for below)
  shared.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, Body, &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(TerminateThread(thread, 0));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  DWORD code = 9;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(shared.finished);
  SetEvent(shared.go);  // it runs on to its end, unseen
  EXPECT_TRUE(testsupport::WaitUntil([] { return shared.finished.load(); }));
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(thread);
}

}  // namespace
