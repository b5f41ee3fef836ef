/*
 * Checks how a shell launch picks what to run: the configured opener for documents, folders and
 * addresses, or the program itself, found by path, search or registry. Scripts in a temporary
 * prefix, seen as drive C:, play the programs and record their arguments as "[a][b]" in a text
 * file. Each test launches something, waits for it to finish or for its file to appear, and then
 * reads the record.
 */
#include "platform/os/shell_execute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/script_files.h"
#include "tests/support/prefix.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::ReadText;
using testsupport::RecordArgs;
using testsupport::WaitForFile;
using testsupport::WaitUntil;
using testsupport::WriteScript;

class ShellExecute : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteScript(prefix_ / "opener", RecordArgs(prefix_ / "opened.txt"));
    chmod((prefix_ / "opener").c_str(), 0755);  // a host program
    // The setting lives outside the fixture, so TearDown has to remove it, or later tests would be
    // sent to a script in a prefix that is no longer theirs.
    os::OverrideSetting("opener", prefix_ / "opener");
    std::filesystem::create_directories(prefix_ / "dl/sub");
  }
  void TearDown() override { os::OverrideSetting("opener", std::nullopt); }

  // Runs ShellExecuteExW and waits for what it started.
  BOOL Run(const char16_t* verb, const char16_t* file, const char16_t* parameters) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Without this flag no process handle comes back and there would be nothing to wait on. In
    // return, the caller has to close the handle.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOW;
    BOOL ok = ShellExecuteExW(&info);
    if (ok) {
      // Values up to 32 are error codes, so success must be above that.
      EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
      EXPECT_NE(info.hProcess, nullptr);
      // The started script has ended after this, so its record is complete when the caller reads
      // it.
      EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
      CloseHandle(info.hProcess);
    }
    return ok;
  }
  std::string Opened() {
    std::string text = ReadText(prefix_ / "opened.txt");
    // Removed after reading, so a case whose opener never ran can't pass on the text of the case
    // before it.
    std::filesystem::remove(prefix_ / "opened.txt");
    return text;
  }

  testsupport::TempPrefix prefix_;
};

TEST_F(ShellExecute, DocumentsFoldersAndAddressesGoToTheOpener) {
  std::ofstream(prefix_ / "dl/readme.txt") << "text";
  struct Case {
    const char16_t* verb;
    const char16_t* file;
    std::string opened;
  };
  // Addresses reach the opener unchanged, while Windows paths become host paths: "C:\dl\SUB\"
  // loses its final separator and takes the case found on disk, giving "dl/sub". Forward slashes
  // work too, and the verb may be null, in capitals or "runas".
  const Case cases[] = {
      {u"open", u"https://example.test/a?b=1", "[https://example.test/a?b=1]"},
      {nullptr, u"mailto:someone@example.test", "[mailto:someone@example.test]"},
      {u"OPEN", u"C:\\dl\\SUB\\", "[" + prefix_.host() + "/dl/sub]"},
      {u"runas", u"c:/dl/README.TXT", "[" + prefix_.host() + "/dl/readme.txt]"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(c.verb, c.file, nullptr)) << os::Utf16ToUtf8(c.file);
    EXPECT_EQ(Opened(), c.opened);
  }
}

TEST_F(ShellExecute, ProgramsStartWithTheirParameters) {
  WriteScript(prefix_ / "dl/app.exe", RecordArgs(prefix_ / "app.txt"));
  // The quotes group words and are then dropped, so the program gets two arguments, the second
  // with a space in it.
  ASSERT_TRUE(Run(u"open", u"C:\\dl\\app.exe", u"lbrclean_desk \"a b\""));
  EXPECT_EQ(ReadText(prefix_ / "app.txt"), "[lbrclean_desk][a b]");
  // A name without a folder is searched; an ".msi" goes to MsiExec.exe /I.
  WriteScript(prefix_ / "Windows/System32/MsiExec.exe", RecordArgs(prefix_ / "msi.txt"));
  // The capital extension shows that the match on ".msi" ignores case.
  std::ofstream(prefix_ / "dl/pkg.MSI") << "package";
  ASSERT_TRUE(Run(nullptr, u"C:\\dl\\pkg.MSI", nullptr));
  EXPECT_EQ(ReadText(prefix_ / "msi.txt"), "[/I][C:\\dl\\pkg.MSI]");
  // Neither folder nor extension is given, yet the search has to arrive at MsiExec.exe, this time
  // without an added /I.
  ASSERT_TRUE(Run(nullptr, u"msiexec", u"/X{1234}"));
  EXPECT_EQ(ReadText(prefix_ / "msi.txt"), "[/X{1234}]");

  // A name the shell registered under App Paths.
  WriteScript(prefix_ / "Program Files/Tool/tool.exe", RecordArgs(prefix_ / "tool.txt"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The registered path carries its own quotes, which must come off before it can name a file.
  std::u16string path = u"\"C:\\Program Files\\Tool\\tool.exe\"";
  // A null value name writes the key's default value. The size is in bytes and counts the
  // terminator: 32 characters plus one, times two, is 66.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  ASSERT_TRUE(Run(u"open", u"tool.exe", u"-x"));
  EXPECT_EQ(ReadText(prefix_ / "tool.txt"), "[-x]");
}

TEST_F(ShellExecute, AnsiNamesAndFailures) {
  std::u16string name = u"C:\\dl\\中文.exe";
  WriteScript(*os::HostPath(name), RecordArgs(prefix_ / "ansi.txt"));
  HINSTANCE result = ShellExecuteA(nullptr, "open", os::Utf16ToAnsi(name).c_str(), "x", nullptr, SW_SHOWNORMAL);
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  // ShellExecuteA hands back no process handle, so the test waits for the script's file instead.
  ASSERT_TRUE(WaitForFile(prefix_ / "ansi.txt"));
  EXPECT_EQ(ReadText(prefix_ / "ansi.txt"), "[x]");

  std::ofstream(prefix_ / "dl/windows-only.exe") << "MZ";
  struct Case {
    const char16_t* verb;
    const char16_t* file;
    INT_PTR result;
  };
  // Each failure has its own code: no such file, a file that exists but can't be run, and a verb
  // with no handler. This test makes no readme.txt, so "edit" is turned down for the verb and not
  // for the missing file.
  const Case cases[] = {
      {u"open", u"C:\\dl\\missing.exe", SE_ERR_FNF},
      {u"open", u"C:\\dl\\windows-only.exe", SE_ERR_BADFORMAT},
      {u"edit", u"C:\\dl\\readme.txt", SE_ERR_NOASSOC},
      {u"open", u"", SE_ERR_FNF},
  };
  for (const auto& c : cases) {
    INT_PTR got = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOW));
    EXPECT_EQ(got, c.result) << os::Utf16ToUtf8(c.file);
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"C:\\dl\\missing.exe";
  EXPECT_FALSE(ShellExecuteExW(&info));
  // A failed launch leaves no handle even though one was asked for, so there is nothing to close.
  EXPECT_EQ(info.hProcess, nullptr);
}

}  // namespace

namespace {

// The uninstall run: the uninstaller is waited for, then snapshots are taken
// until no process names it as its parent, which holds after its second
// process has been reparented. That process ends once the test says "go".
TEST_F(ShellExecute, UninstallerChildrenStayListedUntilTheyEnd) {
  // The script starts a second shell in the background and exits at once. That shell polls for
  // "go" in the prefix and creates "second-done" as its last act.
  WriteScript(prefix_ / "App/unins000.exe",
              "sh -c 'cd \"$ORLENMARK_PREFIX\"; while [ ! -e go ]; do sleep 0.02; done; touch second-done' &\n"
              "exit 0");
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"C:\\App\\unins000.exe";
  info.lpParameters = u"/SILENT";
  info.nShow = SW_SHOW;
  ASSERT_TRUE(ShellExecuteExW(&info));
  // Only the first process has ended here; the background shell is still polling.
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  DWORD id = GetProcessId(info.hProcess);
  // A snapshot is fixed when taken, so each call makes a new one. The entry's dwSize must be set
  // before the first read, and the walk stops at the first process whose parent is the
  // uninstaller's id.
  auto child_listed = [id] {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool child = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !child; more = Process32NextW(snapshot, &entry))
      child = entry.th32ParentProcessID == id;
    CloseHandle(snapshot);
    return child;
  };
  // Checked before "go" exists, while the second process can't have finished, so the result
  // doesn't depend on timing.
  EXPECT_TRUE(child_listed());
  std::ofstream(prefix_ / "go") << "";
  EXPECT_TRUE(WaitUntil([&] { return !child_listed(); }));
  CloseHandle(info.hProcess);
  // No wait is needed: the file is made before the second process ends, and that process is
  // already off the list.
  EXPECT_TRUE(std::filesystem::exists(prefix_ / "second-done"));
}

}  // namespace
