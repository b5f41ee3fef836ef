/*
 * Serves shell scripts as installers and takes each one through the download manager to its
 * outcome: state 3 when the install counts, state 0 when it does not. A task carries a "reg" list
 * of registry keys, and the outcome depends on both the installer's exit status and one of those
 * keys being there. The fixture feeds posted progress back to the manager while a test waits, and
 * the registry and the prefix's files are then read directly. Two tests go on to run the
 * registered UninstallString and check what is removed and what stays.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/registry_utils.h"
#include "platform/os/handles.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "tests/cef/downloads/task_fixture.h"
#include "tests/support/script_files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WaitUntil;

// The backslashes are escaped twice because this text is pasted into the task's JSON: four in the
// source are two in the JSON and one in the parsed key.
constexpr const char* kLumenKey = "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\LumenText";

class InstallStepTest : public testsupport::TaskTest {
 protected:
  // A demo installer as the catalogue serves it: the script, padded with
  // zero bytes to the size of its catalogue record.
  void ServeDemoInstaller(const std::string& name, std::size_t padding = 0) {
    // The padding is added by length, so its zero bytes stay in the served body; with the default
    // of 0 the script is served alone.
    Serve("installers/" + name,
          testsupport::ReadHostFile(OM_SOURCE_DIR "/demo/installers/setup.sh") + std::string(padding, '\0'));
  }
  // Runs the UninstallString of the uninstall key and waits for it.
  void RunUninstaller(const std::u16string& key) {
    // A local copy, because CreateProcessW takes a writable command line.
    std::u16string uninstall = Value(key, u"UninstallString");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // With no application name given, the program is taken from the command line itself; the
    // quotes in a stored value such as "C:\Program Files\..." keep a path with spaces in one
    // piece.
    ASSERT_TRUE(CreateProcessW(nullptr, uninstall.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    // After 30 seconds the test goes on regardless, so an uninstaller that hangs shows up in the
    // caller's checks instead of blocking the run.
    WaitForSingleObject(info.hProcess, 30000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  // The settings the demo program `key` wrote for the user are still there.
  bool UserSettingsLeft(const std::string& key) {
    std::string user = os::HostPath(u"C:\\Users").value_or("");
    bool left = false;
    // Searches at every depth, so neither the user's name nor the folders above `key` need to be
    // known.
    for (auto& entry : fs::recursive_directory_iterator(user))
      left |= entry.path().filename() == "settings.ini" && entry.path().parent_path().filename() == key;
    return left;
  }
  // Begins with a comma because Task appends it after its last member. The first key listed is one
  // no test here creates, so a success shows that the manager looks past a missing entry to the
  // next.
  std::string Reg(const std::string& key) { return ",\"reg\":[\"HKEY_CLASSES_ROOT\\\\x\",\"" + key + "\"]"; }
  // Reads from the 32-bit view of HKEY_LOCAL_MACHINE. A key that cannot be opened gives "<no
  // key>", which lets a test tell a removed key from a stored value.
  std::u16string Value(const std::u16string& key, const char16_t* name) {
    HKEY handle = nullptr;
    std::u16string text;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS)
      return u"<no key>";
    QueryRegStringValue(handle, name, text);
    RegCloseKey(handle);
    return text;
  }
};

TEST_F(InstallStepTest, ADemoInstallerInstallsRegistersAndItsUninstallerLeavesOnlyUserData) {
  ServeDemoInstaller("LumenText_setup.exe", 3 * 1024 * 1024);
  ASSERT_TRUE(manager_->AddTask(Task(1001, Url("/installers/LumenText_setup.exe"), "LumenText_setup.exe", Reg(kLumenKey))));
  ASSERT_TRUE(WaitForState(1001, 3));
  // States folds repeats, so the number of progress posts within one state does not matter, only
  // the order of the states.
  EXPECT_EQ(States(1001), (std::vector<int>{1, 2, 3}));
  // Even after the progress JSON is parsed the path has doubled backslashes, unlike the registry
  // values below.
  EXPECT_EQ(progress_.back().file_path, "C:\\\\Program Files\\\\Lumen Text Editor\\\\lumentext.exe");
  // The messages come back sorted, not in order of arrival, which puts the empty one first.
  EXPECT_EQ(ReportMessages(3), (std::vector<std::string>{"", "download_success", "install_success"}));
  const std::u16string key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LumenText";
  EXPECT_EQ(Value(key, u"DisplayName"), u"Lumen Text Editor");
  EXPECT_EQ(Value(key, u"DisplayVersion"), u"3.2.1");
  EXPECT_EQ(Value(key, u"InstallLocation"), u"C:\\Program Files\\Lumen Text Editor");
  EXPECT_EQ(Value(key, u"UninstallString"), u"\"C:\\Program Files\\Lumen Text Editor\\uninst.exe\"");
  EXPECT_EQ(Value(key, u"DisplayIcon"), u"C:\\Program Files\\Lumen Text Editor\\lumentext.exe");
  // Only the length is checked, since the date changes from day to day.
  EXPECT_EQ(Value(key, u"InstallDate").size(), 8u);
  EXPECT_TRUE(fs::exists(prefix_ / "Program Files/Lumen Text Editor/lumentext.exe"));
  // Its icon, a picture beside the main file: the catalogue's own.
  EXPECT_EQ(testsupport::ReadHostFile(prefix_ / "Program Files/Lumen Text Editor/lumentext.png"),
            testsupport::ReadHostFile(OM_SOURCE_DIR "/demo/quellora/softicon48/1001.png"));
  // The menu folder and the link carry the Chinese name, while DisplayName above is the English
  // one.
  EXPECT_TRUE(fs::exists(os::HostPath(u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\墨光文本编辑器\\墨光文本编辑器.lnk")
                             .value_or("")));
  auto finished = manager_->CopyFinishedList();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].state, 3);

  // The older version registers its own version over it.
  ServeDemoInstaller("LumenText_setup_3.2.0.exe");
  manager_->DeleteTask(1001);
  // WaitForState looks at the newest progress kept for the softid; the 3 left from the first
  // install would end the next wait before the second had run.
  progress_.clear();
  ASSERT_TRUE(manager_->AddTask(Task(1001, Url("/installers/LumenText_setup_3.2.0.exe"), "LumenText_setup_3.2.0.exe",
                                     Reg(kLumenKey))));
  ASSERT_TRUE(WaitForState(1001, 3));
  EXPECT_EQ(Value(key, u"DisplayVersion"), u"3.2.0");

  // The uninstaller the key names removes the program and its key, not what
  // the program keeps for the user.
  RunUninstaller(key);
  EXPECT_EQ(Value(key, u"DisplayName"), u"<no key>");
  EXPECT_FALSE(fs::exists(prefix_ / "Program Files/Lumen Text Editor"));
  EXPECT_TRUE(UserSettingsLeft("LumenText"));
}

TEST_F(InstallStepTest, AFailingInstallerOfAnInstalledProgramIsAFailure) {
  HKEY handle = nullptr;
  // The listed key exists before the installer runs, so the registry alone would speak for
  // success; the exit status 5 has to outweigh it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Demo\\Installed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  const std::string reg = Reg("HKEY_CURRENT_USER\\\\Software\\\\Demo\\\\Installed");
  Serve("installers/broken.exe", "#!/bin/sh\nexit 5\n");
  ASSERT_TRUE(manager_->AddTask(Task(51, Url("/installers/broken.exe"), "broken.exe", reg)));
  ASSERT_TRUE(WaitForState(51, 0));
  EXPECT_EQ(States(51), (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(Reported("install_fail", 3));

  // The same key after an installer that succeeded counts.
  Serve("installers/fine.exe", "#!/bin/sh\nexit 0\n");
  // The file name is in capitals here, so reaching state 3 also shows that the case of the
  // extension does not matter.
  ASSERT_TRUE(manager_->AddTask(Task(52, Url("/installers/fine.exe"), "FINE.EXE", reg)));
  ASSERT_TRUE(WaitForState(52, 3));
}

TEST_F(InstallStepTest, AnInstallerPackageIsJudgedAfterMsiExecHasRunIt) {
  // The package takes its time; a judge that did not wait would find no key.
  Serve("installers/QuickPDF_setup.msi",
        "#!/bin/sh\nsleep 1\n" + testsupport::ReadHostFile(OM_SOURCE_DIR "/demo/installers/setup.sh"));
  const std::string key = "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\QuickPDF";
  ASSERT_TRUE(manager_->AddTask(Task(1006, Url("/installers/QuickPDF_setup.msi"), "QuickPDF_setup.msi", Reg(key))));
  ASSERT_TRUE(WaitForState(1006, 3));
  const std::u16string uninstall_key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuickPDF";
  EXPECT_EQ(Value(uninstall_key, u"UninstallString"), u"MsiExec.exe /XQuickPDF");
  const std::string link = "ProgramData/Microsoft/Windows/Start Menu/Programs/快读PDF/快读PDF.lnk";
  // Checked before the uninstaller runs, so that the missing files afterwards prove a removal and
  // not an install that never put them there.
  ASSERT_TRUE(fs::exists(prefix_ / "Program Files/Quick PDF Reader/quickpdf.exe"));
  ASSERT_TRUE(fs::exists(prefix_ / link));

  // MsiExec.exe removes what the package recorded: the program and its link,
  // not the user's settings.
  RunUninstaller(uninstall_key);
  EXPECT_EQ(Value(uninstall_key, u"DisplayName"), u"<no key>");
  EXPECT_FALSE(fs::exists(prefix_ / "Program Files/Quick PDF Reader"));
  EXPECT_FALSE(fs::exists(prefix_ / link));
  EXPECT_TRUE(UserSettingsLeft("QuickPDF"));
}

// The counterpart of the failing installer above: the exit status is 0, but neither listed key
// exists, so success needs both.
TEST_F(InstallStepTest, AnInstallerThatRegistersNoListedKeyIsAFailure) {
  Serve("installers/gone.exe", "#!/bin/sh\nexit 0\n");
  ASSERT_TRUE(manager_->AddTask(Task(53, Url("/installers/gone.exe"), "gone.exe", Reg("HKEY_CURRENT_USER\\\\Software\\\\None"))));
  ASSERT_TRUE(WaitForState(53, 0));
  EXPECT_TRUE(Reported("install_fail", 3));
}

}  // namespace
