#include "platform/os/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "tests/support/command_line_run.h"
#include "tests/support/script_files.h"
#include "tests/support/prefix.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;

using testsupport::CloseBoth;
using testsupport::ReadText;
using testsupport::StartCommandLine;
using testsupport::WaitForFile;
using testsupport::WaitUntil;
using testsupport::WriteScript;

class Processes : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix_;
};

TEST_F(Processes, ScriptGetsTheWindowsArgumentsAndItsExitCodeIsRead) {
  WriteScript(prefix_ / "dl/setup.exe",
              "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$ORLENMARK_PREFIX/args.txt\"\n"
              "printf '%s|%s|%s' \"$ORLENMARK_COMMAND_LINE\" \"$ORLENMARK_SHOW_WINDOW\" "
              "\"$ORLENMARK_CREATION_FLAGS\" > \"$ORLENMARK_PREFIX/env.txt\"\n"
              "read line; while [ ! -e \"$ORLENMARK_PREFIX/go\" ]; do sleep 0.02; done; exit 7");
  BOOL ok = FALSE;
  std::u16string line = u"\"C:\\dl\\setup.exe\" /D=C:\\Program Files\\App \"q r\"";
  auto pi = StartCommandLine(line, &ok, CREATE_NO_WINDOW);
  ASSERT_TRUE(ok) << GetLastError();
  EXPECT_EQ(pi.dwProcessId, pi.dwThreadId);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);  // it runs until told to end
  std::ofstream(prefix_ / "go").close();
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(ReadText(prefix_ / "args.txt"), "[/D=C:\\Program][Files\\App][q r]");
  EXPECT_EQ(ReadText(prefix_ / "env.txt"), os::Utf16ToUtf8(line) + "|10|134217728");
  CloseBoth(pi);
}

TEST_F(Processes, FailuresGiveTheWindowsErrorNumbers) {
  fs::create_directories(prefix_ / "dl/folder.exe");
  std::ofstream(prefix_ / "dl/text.exe") << "MZ not for this system";
  struct Case {
    std::u16string line;
    DWORD error;
  };
  const Case cases[] = {
      {u"\"C:\\dl\\missing.exe\" x", ERROR_FILE_NOT_FOUND},
      {u"\"C:\\dl\\text.exe\"", ERROR_BAD_EXE_FORMAT},
      {u"\"C:\\dl\\folder.exe\"", ERROR_ACCESS_DENIED},
      {u"\"Q:\\nothing.exe\"", ERROR_FILE_NOT_FOUND},
      {u"", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    BOOL ok = TRUE;
    SetLastError(0);
    StartCommandLine(c.line, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), c.error) << os::Utf16ToUtf8(c.line);
  }
}

TEST_F(Processes, NameWithoutFolderIsSearchedAndGetsExe) {
  WriteScript(prefix_ / "Windows/System32/MsiTool.exe", "echo \"$0 $*\" > \"$ORLENMARK_PREFIX/found.txt\"");
  BOOL ok = FALSE;
  auto pi = StartCommandLine(u"msitool /X{A}", &ok);  // case-insensitive, ".exe" added
  ASSERT_TRUE(ok) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_NE(ReadText(prefix_ / "found.txt").find("MsiTool.exe /X{A}"), std::string::npos);
  CloseBoth(pi);
}

TEST_F(Processes, TimeOutThenTerminateWithCode) {
  WriteScript(prefix_ / "dl/hang.exe", "exec sleep 60");
  BOOL ok = FALSE;
  auto pi = StartCommandLine(u"\"C:\\dl\\hang.exe\" ", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 150), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 42));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 42u);
  CloseBoth(pi);
}

TEST_F(Processes, NoDescriptorButTheStandardStreamsReachesTheChild) {
  int fd = ::open((prefix_ / "held.txt").c_str(), O_CREAT | O_WRONLY, 0644);  // no O_CLOEXEC
  ASSERT_GE(fd, 3);
  WriteScript(prefix_ / "dl/fds.exe",
              "if [ -e /proc/$$/fd/" + std::to_string(fd) + " ]; then exit 1; else exit 0; fi");
  BOOL ok = FALSE;
  auto pi = StartCommandLine(u"\"C:\\dl\\fds.exe\"", &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 9;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseBoth(pi);
  ::close(fd);
}

struct Entry {
  DWORD id, parent;
  std::string name;
};

std::vector<Entry> Snapshot() {
  std::vector<Entry> entries;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
    entries.push_back({e.th32ProcessID, e.th32ParentProcessID, os::Utf16ToUtf8(e.szExeFile)});
  CloseHandle(snap);
  return entries;
}

bool ProcExists(DWORD pid) { return fs::exists("/proc/" + std::to_string(pid)); }

TEST_F(Processes, ChildrenOfAnEndedInstallerKeepItAsParent) {
  // The installer starts two children and ends at once: they are reparented
  // to us before any snapshot could see them with their parent.
  WriteScript(prefix_ / "dl/inst.exe",
              "sleep 30 &\n(exec -a lbrDownLoad.exe sleep 30) &\nexit 3", "/bin/bash");
  BOOL ok = FALSE;
  auto pi = StartCommandLine(u"\"C:\\dl\\inst.exe\" /S", &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(WaitForSingleObject(pi.hThread, 20000), WAIT_OBJECT_0);

  std::vector<DWORD> children;
  bool installer_listed = false, launcher_named = false;
  // A child may not have reached its exec yet: look again until it has.
  WaitUntil([&] {
    children.clear();
    installer_listed = launcher_named = false;
    for (const auto& e : Snapshot()) {
      if (e.id == pi.dwProcessId) {
        installer_listed = true;  // not reaped while our handle is open
        EXPECT_EQ(e.name, "inst.exe");
        EXPECT_EQ(e.parent, GetCurrentProcessId());
      }
      if (e.parent == pi.dwProcessId) {
        children.push_back(e.id);
        if (e.name == "lbrDownLoad.exe") launcher_named = true;
      }
    }
    return children.size() == 2 && launcher_named;
  });
  EXPECT_TRUE(installer_listed);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_TRUE(launcher_named);

  // Wait for the children by handle, after ending them from outside.
  std::vector<HANDLE> handles;
  for (DWORD id : children) handles.push_back(OpenProcess(SYNCHRONIZE, FALSE, id));
  for (HANDLE h : handles) ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(handles.size(), handles.data(), TRUE, 100), WAIT_TIMEOUT);
  for (DWORD id : children) kill(static_cast<pid_t>(id), SIGTERM);
  EXPECT_EQ(WaitForMultipleObjects(handles.size(), handles.data(), TRUE, 20000), WAIT_OBJECT_0);
  for (DWORD id : children) EXPECT_TRUE(ProcExists(id)) << "reaped while a handle is open";
  for (HANDLE h : handles) CloseHandle(h);

  DWORD installer = pi.dwProcessId;
  CloseBoth(pi);
  // Once the handles are closed, the ended processes are reaped.
  WaitUntil([&] { return !ProcExists(installer) && !ProcExists(children[0]) && !ProcExists(children[1]); });
  EXPECT_FALSE(ProcExists(installer));
  EXPECT_FALSE(ProcExists(children[0]));
  EXPECT_FALSE(ProcExists(children[1]));
}

TEST_F(Processes, ChildSeenWhileItsParentRanKeepsThatParent) {
  // The child lives until the test has taken its snapshot and says "go"; the
  // ids are written whole (sibling and rename) so that they are never read half.
  WriteScript(prefix_ / "dl/outer.exe",
              "cd \"$ORLENMARK_PREFIX\"\n"
              "sh -c 'sleep 30 & echo $! > grandchild.part && mv grandchild.part grandchild\n"
              "       while [ ! -e go ]; do sleep 0.02; done' &\n"
              "echo $! > child.part && mv child.part child; wait");
  BOOL ok = FALSE;
  auto pi = StartCommandLine(u"\"C:\\dl\\outer.exe\"", &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(WaitForFile(prefix_ / "grandchild"));
  ASSERT_TRUE(WaitForFile(prefix_ / "child"));
  DWORD child = std::stoul(ReadText(prefix_ / "child"));
  DWORD grandchild = std::stoul(ReadText(prefix_ / "grandchild"));
  Snapshot();  // the grandchild is seen with its living parent
  std::ofstream(prefix_ / "go") << "";
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);  // the child has ended
  bool found = false;
  for (const auto& e : Snapshot()) {
    if (e.id != grandchild) continue;
    found = true;
    EXPECT_EQ(e.parent, child);
  }
  EXPECT_TRUE(found);
  kill(static_cast<pid_t>(grandchild), SIGTERM);
  CloseBoth(pi);
}

TEST_F(Processes, StartProgramKeepsTheArgumentVector) {
  WriteScript(prefix_ / "tools/echo.exe",
              "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$ORLENMARK_PREFIX/v.txt\"");
  HANDLE h = os::StartProgram(u"C:\\tools\\echo.exe", {u"a b", u"", u"\"q\""});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(ReadText(prefix_ / "v.txt"), "[a b][][\"q\"]");
  CloseHandle(h);
}

TEST(ProcessIds, CurrentProcessAndBadHandles) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7ffffff0u), nullptr);
  EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(0x4), &code));
}

}  // namespace
