/*
 * Shell scripts stand in for the programs that the runner starts, and files they write show what
 * ran, with which arguments and for how long. The installer tests are about when
 * RunInstallerAndCheck returns: once the installer's children have ended, once a listed registry
 * key exists, or once the time bound has passed. Most of them record process ids, so that a test
 * can ask whether a child still runs and the fixture can end leftovers.
 */
#include "foundation/process_runner.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/os/last_error.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"
#include "tests/support/script_files.h"
#include "tests/support/stderr_capture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::RecordArgs;
using testsupport::WaitForFile;
using testsupport::WriteScript;

class ProcessRunner : public ::testing::Test {
 protected:
  // A negative id makes kill signal the whole process group, which takes the sleeping children
  // along. Only scripts from WriteInstaller leave installer.pid; for the others nothing is killed
  // here.
  void TearDown() override {
    os::OverrideSetting("installer_children_wait_ms", std::nullopt);
    // The installer's process group holds whatever it left running.
    if (fs::exists(prefix_ / "installer.pid")) kill(-std::stoi(ReadText(prefix_ / "installer.pid")), SIGKILL);
  }
  // An installer that starts a child (running `child`) and ends at once.
  void WriteInstaller(const std::string& child) {
    // The child's commands stand between single quotes, so `child` must not contain any itself.
    // Its $ORLENMARK_PREFIX is therefore expanded by the inner shell, from the environment. $$ is
    // the installer's own id and $! that of the child in the background.
    WriteScript(prefix_ / "dl/setup.exe",
                "echo $$ > \"$ORLENMARK_PREFIX/installer.pid\"\nsh -c '" + child +
                    "' &\necho $! > \"$ORLENMARK_PREFIX/child.pid\"\nexit 0");
  }
  // The lambda takes the place of a registry lookup and reports just `existing_key` as present.
  // The empty default matches none of the listed keys, so the children are waited for.
  bool Run(PvJsonEx::Handle keys, const std::u16string& existing_key = u"") {
    return RunInstallerAndCheck(u"C:\\dl\\setup.exe", u"/S", keys,
                                [&](const std::u16string& key) { return key == existing_key; });
  }
  testsupport::TempPrefix prefix_;
};

TEST_F(ProcessRunner, RunProcessQuotesThePathAndWaitsWhenAsked) {
  // The pause comes before the arguments are recorded, so a call that returned too early would
  // find no file.
  WriteScript(prefix_ / "P/Fennick.exe", "sleep 0.3; " + RecordArgs(prefix_ / "args.txt"));
  EXPECT_TRUE(RunProcess(u"C:\\P\\Fennick.exe", u"", 20000));
  EXPECT_EQ(ReadText(prefix_ / "args.txt"), "");  // no arguments, the file written
  EXPECT_TRUE(fs::exists(prefix_ / "args.txt"));
  fs::remove(prefix_ / "args.txt");
  // Without a wait time the call returns while the program still runs: this
  // one ends only once the test says so.
  WriteScript(prefix_ / "P/Fennick.exe", "while [ ! -e \"$ORLENMARK_PREFIX/go\" ]; do sleep 0.02; done; " +
                                             RecordArgs(prefix_ / "args.txt"));
  EXPECT_TRUE(RunProcess(u"C:\\P\\Fennick.exe", u"-a \"b c\"", 0));
  // The script cannot get past its loop before the go file exists, so this check does not depend
  // on timing.
  EXPECT_FALSE(fs::exists(prefix_ / "args.txt"));  // no wait
  std::ofstream(prefix_ / "go").close();
  ASSERT_TRUE(WaitForFile(prefix_ / "args.txt"));
  EXPECT_EQ(ReadText(prefix_ / "args.txt"), "[-a][b c]");

  // The error is cleared first, so the code read below comes from this call.
  SetLastError(0);
  EXPECT_FALSE(RunProcess(u"C:\\P\\missing.exe", u"", 1000));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ProcessRunner, InstallerWithoutKeysIsWaitedForUntilItsChildEnds) {
  WriteInstaller("sleep 0.8; touch \"$ORLENMARK_PREFIX/child-done\"");
  PvJsonEx::Document keys;
  // The listed key does not exist, so it cannot end the wait early.
  keys[0u].SetString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing");
  EXPECT_TRUE(Run(keys));
  EXPECT_TRUE(fs::exists(prefix_ / "child-done"));
}

// A child that moves to a session of its own (and so leaves the installer's
// process group) while the installer ends at once is waited for all the same.
TEST_F(ProcessRunner, InstallerChildInASessionOfItsOwnIsWaitedFor) {
  // This script writes no installer.pid, and setsid takes the child out of the group anyway, so
  // the test ends the child itself.
  WriteScript(prefix_ / "dl/setup.exe",
              "setsid sh -c 'sleep 0.8; touch \"$ORLENMARK_PREFIX/child-done\"' &\n"
              "echo $! > \"$ORLENMARK_PREFIX/child.pid\"\nexit 0");
  EXPECT_TRUE(Run(PvJsonEx::InvalidHandle()));
  EXPECT_TRUE(fs::exists(prefix_ / "child-done"));
  kill(std::stoi(ReadText(prefix_ / "child.pid")), SIGKILL);
}

TEST_F(ProcessRunner, TellsTheInstallersExitCode) {
  WriteScript(prefix_ / "dl/setup.exe", "exit 3");
  DWORD code = 0;
  // The result is true although the installer exits with 3: it tells that the installer ran, and
  // the exit code comes back through the pointer.
  EXPECT_TRUE(RunInstallerAndCheck(u"C:\\dl\\setup.exe", u"", PvJsonEx::InvalidHandle(),
                                   [](const std::u16string&) { return false; }, &code));
  EXPECT_EQ(code, 3u);
}

TEST_F(ProcessRunner, AListedKeyEndsTheWaitWithoutTheChildren) {
  WriteInstaller("sleep 30");
  PvJsonEx::Document keys;
  keys[0u].SetString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Other");
  keys[1u].SetString(u"HKEY_CURRENT_USER\\Software\\Installed");
  // The first key is missing and the second is present, so one existing key is enough.
  EXPECT_TRUE(Run(keys, u"HKEY_CURRENT_USER\\Software\\Installed"));
  int child = std::stoi(ReadText(prefix_ / "child.pid"));
  // Signal 0 sends nothing and only asks whether the process exists. The child sleeps for 30
  // seconds, so finding it alive proves that the call did not wait for it.
  EXPECT_EQ(kill(child, 0), 0);  // still running
}

TEST_F(ProcessRunner, AChildThatNeverEndsIsWaitedForUpToTheBound) {
  // The bound of 400 ms is far below the child's 30 seconds, so only the bound can end the wait.
  os::OverrideSetting("installer_children_wait_ms", "400");
  WriteInstaller("sleep 30");
  testsupport::StderrCapture log;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Run(PvJsonEx::InvalidHandle()));
  auto waited = std::chrono::steady_clock::now() - start;
  std::string lines = log.Stop();
  EXPECT_GE(waited, std::chrono::milliseconds(400)) << "the child was not waited for";
  EXPECT_NE(lines.find("1 child process(es) still run after 400 ms; no longer waited for"), std::string::npos) << lines;
  int child = std::stoi(ReadText(prefix_ / "child.pid"));
  EXPECT_EQ(kill(child, 0), 0);  // returned at the bound, not at the child's end
}

TEST_F(ProcessRunner, AnInstallerThatCannotStartIsReported) {
  std::filesystem::create_directories(prefix_ / "dl");
  // The file exists but is no program that can be run, which gives another error than a missing
  // file.
  std::ofstream(prefix_ / "dl/setup.exe") << "MZ";
  SetLastError(0);
  EXPECT_FALSE(Run(PvJsonEx::InvalidHandle()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST_F(ProcessRunner, ShowInExplorerHandsTheItemToExplorer) {
  WriteScript(prefix_ / "Windows/explorer.exe", RecordArgs(prefix_ / "explorer.txt"));
  EXPECT_FALSE(ShowInExplorer(u""));
  // The path is one argument whatever it holds: a folder's trailing
  // backslash does not escape the closing quotation mark.
  for (auto [path, recorded] : {std::pair{u"C:/dl/a b.zip", "[/select,][C:\\dl\\a b.zip]"},
                                std::pair{u"C:\\dl\\new folder\\", "[/select,][C:\\dl\\new folder\\]"}}) {
    // The record of the round before has to go, or WaitForFile would be content with it at once.
    fs::remove(prefix_ / "explorer.txt");
    EXPECT_TRUE(ShowInExplorer(path));
    ASSERT_TRUE(WaitForFile(prefix_ / "explorer.txt"));
    EXPECT_EQ(ReadText(prefix_ / "explorer.txt"), recorded);
  }
}

}  // namespace

#include "platform/os/registry.h"

namespace {

TEST_F(ProcessRunner, ListedKeyInTheRegistryStore) {
  HKEY key = nullptr;
  // The key stays in the store after its handle is closed, so the runner can find it by its full
  // name.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  WriteInstaller("sleep 30");
  PvJsonEx::Document keys;
  keys[0u].SetString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo");
  // No lookup function is passed here, so the runner uses its own check against the registry
  // store.
  EXPECT_TRUE(RunInstallerAndCheck(u"C:\\dl\\setup.exe", u"", keys));
  EXPECT_EQ(kill(std::stoi(ReadText(prefix_ / "child.pid")), 0), 0);  // not waited for
}

}  // namespace
