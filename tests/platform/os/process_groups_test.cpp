
#include <gtest/gtest.h>


#include "platform/os/handles.h"
#include "platform/os/processes.h"
#include "tests/support/prefix.h"
#include "tests/support/script_files.h"
#include "tests/support/wait_until.h"

namespace {


TEST(ProcessGroups, RunningUntilWhatTheProgramStartedHasEnded) {
  testsupport::TempPrefix prefix;
  // The program starts a child that waits for a file, then ends at once.
  testsupport::WriteScript(prefix / "un/uninst.exe",
                           "(while [ ! -e \"$ORLENMARK_PREFIX/go\" ]; do sleep 0.1; done) &\nexit 0");
  HANDLE process = os::StartProgram(u"C:\\un\\uninst.exe", {});
  ASSERT_TRUE(process);
  ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(os::ProcessGroupRunning(process));  // the child still runs
  testsupport::WriteScript(prefix / "go", "");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !os::ProcessGroupRunning(process); }));
  CloseHandle(process);
  EXPECT_FALSE(os::ProcessGroupRunning(nullptr));
}

}  // namespace
