#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "tests/support/command_line_run.h"
#include "tests/support/free_port.h"
#include "tests/support/prefix.h"
#include "tests/support/program_folder.h"
#include "tests/support/script_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tools/stand-in-log/stand_in_log.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::RecordArgs;
using testsupport::WaitUntil;
using testsupport::WriteScript;

// The prefix and the program folder (laid out like the build's) are
// temporary ones; the program folder's "stand-ins" the prefix set-up links
// into C:\Windows.
class StandIns : public ::testing::Test {
 protected:
  StandIns() {
    testsupport::LayOutProgramFolder(program_.path());
    os::OverrideSetting("program_dir", program_.path());
    os::OverrideSetting("stand_in_log_dir", logs_.path());
  }
  // Settings outlive a test, so each override is withdrawn here, including the two that only the
  // explorer test sets; that holds even when an assertion ends that test early. This body runs
  // before the members are destroyed, so no setting names a deleted folder.
  ~StandIns() override {
    os::OverrideSetting("program_dir", std::nullopt);
    os::OverrideSetting("stand_in_log_dir", std::nullopt);
    os::OverrideSetting("gdbus", std::nullopt);
    os::OverrideSetting("opener", std::nullopt);
  }

  // Runs a command line and waits; the exit code.
  DWORD Run(std::u16string line, DWORD flags = 0) { return testsupport::RunCommandLine(std::move(line), flags); }
  std::string Log(const std::string& name) { return ReadText(logs_ / (name + ".log")); }

  testsupport::TempPrefix prefix_;
  testsupport::TempDir program_;
  testsupport::TempDir logs_;
};

TEST_F(StandIns, SiblingsRecordHowTheyWereStarted) {
  std::u16string folder = os::WindowsPath(program_.path()) + u"\\";
  for (const char* name : {"Morvast.exe", "Fennick.exe", "lbrclean.exe"}) {
    std::u16string line = u"\"" + folder + os::Utf8ToUtf16(name) + u"\" lbrclean_desk \"a b\"";
    EXPECT_EQ(Run(line, CREATE_NO_WINDOW), 0u) << name;
    // 134217728 is CREATE_NO_WINDOW (0x08000000) in decimal. The cmdline field keeps the quotes as
    // passed, while the arguments after the program path are already split: "a b" arrives as one
    // field without its quotes.
    std::string expected = "cmdline=" + os::Utf16ToUtf8(line) + "\tshow=10\tflags=134217728\t" +
                           os::Utf16ToUtf8(folder) + name + "\tlbrclean_desk\ta b\n";
    // The log escapes backslashes.
    std::string escaped;
    // Doubles each backslash and copies the rest, so `\Fennick.exe` becomes `\\Fennick.exe`; the
    // tabs and the newline are separators and stay as they are.
    for (char c : expected) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(Log(name), escaped) << name;
  }
}

TEST_F(StandIns, LauncherBecomesAria2KeepingItsName) {
  // As the engine client starts it: no folder, so it is searched from P.
  std::u16string line = std::u16string(u"lbrDownLoad.exe --enable-rpc ") +
                        u"--rpc-listen-port=" + os::Utf8ToUtf16(std::to_string(testsupport::FreePortBelowEphemeral())) +
                        u" --dir=" + os::Utf8ToUtf16(prefix_.host());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // With no application name, the program is taken from the first word of the line. CreateProcessW
  // may write to the line, so it gets the string's own buffer and not a literal.
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Its exec has ended once the engine's arguments are in place: the program
  // link changes first, and the argument vector reads empty for a moment.
  std::string exe, cmdline;
  // The result is not tested here: on a timeout, the checks below fail on the last values read,
  // which were captured by reference.
  WaitUntil([&] {
    // With an error code, read_symlink gives an empty path instead of throwing when the link
    // cannot be read, and the wait goes on.
    std::error_code ec;
    exe = fs::read_symlink("/proc/" + std::to_string(pi.dwProcessId) + "/exe", ec).string();
    cmdline = ReadText("/proc/" + std::to_string(pi.dwProcessId) + "/cmdline");
    return exe.find("aria2c") != std::string::npos && !cmdline.empty();
  });
  EXPECT_NE(exe.find("aria2c"), std::string::npos) << exe;
  // /proc separates the arguments with null characters, so the text up to the first one is
  // argv[0]. It must still be the launcher's name although the running program is aria2c.
  EXPECT_EQ(cmdline.substr(0, cmdline.find('\0')), "lbrDownLoad.exe");
  EXPECT_NE(cmdline.find("--enable-rpc"), std::string::npos);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 200), WAIT_TIMEOUT);  // the engine keeps running
  // The engine client finds it by name in a snapshot.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof(entry);
  DWORD found = 0;
  // Name and process ID must both match, so another process of the same name does not count;
  // without a match, found stays 0.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (std::u16string(entry.szExeFile).find(u"lbrDownLoad.exe") != std::u16string::npos &&
        entry.th32ProcessID == pi.dwProcessId)
      found = entry.th32ProcessID;
  CloseHandle(snapshot);
  EXPECT_EQ(found, pi.dwProcessId);
  // The engine does not end by itself. Waiting for its end keeps it from using the prefix, its
  // download folder, while the fixture removes it.
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(StandIns, PrefixGetsThemAndExplorerSelectsThroughTheBus) {
  // The prefix set-up has linked the stand-ins (any C: path sets it up).
  auto msiexec = os::HostPath(u"C:\\Windows\\SYSTEM32\\MsiExec.exe");
  ASSERT_TRUE(msiexec);
  // access follows links, so a link whose target is missing fails here too.
  EXPECT_EQ(access(msiexec->c_str(), X_OK), 0);

  std::ofstream(prefix_ / "a b.zip") << "zip";
  // This script plays a bus call that succeeds: it records its arguments, each in brackets, and
  // exits with 0.
  WriteScript(prefix_ / "gdbus", RecordArgs(prefix_ / "bus.txt") + "; exit 0");
  WriteScript(prefix_ / "opener", RecordArgs(prefix_ / "opened.txt"));
  chmod((prefix_ / "gdbus").c_str(), 0755);
  chmod((prefix_ / "opener").c_str(), 0755);
  os::OverrideSetting("gdbus", prefix_ / "gdbus");
  os::OverrideSetting("opener", prefix_ / "opener");

  EXPECT_EQ(Run(u"explorer.exe /select, \"C:\\a b.zip\""), 0u);
  std::string bus = ReadText(prefix_ / "bus.txt");
  EXPECT_NE(bus.find("[--dest][org.freedesktop.FileManager1]"), std::string::npos) << bus;
  EXPECT_NE(bus.find("[org.freedesktop.FileManager1.ShowItems][['file://" + prefix_.host() + "/a%20b.zip']][]"),
            std::string::npos)
      << bus;
  // The opener is only the fallback. Its record being absent now also proves that the second run
  // below wrote it.
  EXPECT_FALSE(fs::exists(prefix_ / "opened.txt"));

  // Without a file manager on the bus, the folder is opened.
  WriteScript(prefix_ / "gdbus", "exit 1");
  chmod((prefix_ / "gdbus").c_str(), 0755);
  EXPECT_EQ(Run(u"explorer.exe /select, \"C:\\a b.zip\""), 0u);
  // The opener gets the folder that holds the file, here the root of C:, and not the file itself.
  EXPECT_EQ(ReadText(prefix_ / "opened.txt"), "[" + prefix_.host() + "]");
}

TEST_F(StandIns, RegeditRecordsTheKeyItWasToOpen) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string value = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Demo";
  // The size is in bytes and counts the terminating null, as REG_SZ data requires.
  RegSetValueExW(key, u"LastKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  HINSTANCE result = ShellExecuteW(nullptr, u"open", u"regedit.exe", nullptr, nullptr, SW_SHOWDEFAULT);
  // ShellExecuteW reports success by a value above 32; lower values are error codes.
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  // A started program (not waited for): its line, not only its file, which
  // the stand-in makes before it writes.
  ASSERT_TRUE(WaitUntil([&] { return Log("regedit.exe").find('\n') != std::string::npos; }));
  EXPECT_NE(Log("regedit.exe").find("\tLastKey=HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\WOW6432Node\\\\Demo\n"),
            std::string::npos)
      << Log("regedit.exe");
}

// `view` is added to the access rights and selects the 32-bit or 64-bit registry view; 0 takes the
// default. A failed ASSERT leaves only this helper, and the calling test goes on.
void SetString(HKEY root, const std::u16string& path, REGSAM view, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// A REG_MULTI_SZ value under HKLM.
void SetStrings(const std::u16string& path, const char16_t* name, const std::vector<std::u16string>& texts) {
  std::u16string data;
  // Each text ends with a null and one more null ends the list: "a" and "bc" give a, 0, b, c, 0,
  // 0, which is 6 characters or 12 bytes.
  for (const std::u16string& text : texts) data += text + u'\0';
  data += u'\0';
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size() * sizeof(char16_t)));
  RegCloseKey(key);
}

bool KeyExists(HKEY root, const std::u16string& path, REGSAM view) {
  HKEY key = nullptr;
  // Opens without creating, so the check cannot bring the key into being. Any failure to open
  // counts as absent.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST_F(StandIns, MsiExecInstallsDemoPackagesAndRemovesProducts) {
  const std::u16string code = u"{11111111-2222-3333-4444-555555555555}";
  const std::u16string uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code;
  // This entry's name does not contain the product code. The removal gets from the uninstall key
  // to this entry through the display name, "Demo Tool" in both.
  const std::u16string product = u"SOFTWARE\\Classes\\Installer\\Products\\1111111122223333";
  // The package is a script that registers its product, as the demo's do.
  WriteScript(prefix_ / "dl/demo.msi", "echo \"$@\" > \"$ORLENMARK_PREFIX/installed.txt\"; exit 0");
  EXPECT_EQ(Run(u"MsiExec.exe /I \"C:\\dl\\demo.msi\" /quiet"), 0u);
  // The package receives only what follows its own path on the command line, so /I and the path
  // are not in the record.
  EXPECT_EQ(ReadText(prefix_ / "installed.txt"), "/quiet\n");

  SetString(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_32KEY, u"DisplayName", u"Demo Tool");
  SetString(HKEY_LOCAL_MACHINE, product, 0, u"ProductName", u"Demo Tool");
  // A second product with another name, which must outlive the removal of the first together with
  // its files.
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Installer\\Products\\99", 0, u"ProductName", u"Other");
  // What each package recorded it installed: files and folders of the
  // prefix; a host path (Z:) in the record is not followed.
  testsupport::TempDir host;
  WriteScript(host / "keep.txt", "");
  // The first three files are covered by the product's record below; the last two are not and must
  // remain.
  for (const char* file : {"Program Files/Demo Tool/tool.exe", "Program Files/Demo Tool/data/a.dat",
                           "ProgramData/Microsoft/Windows/Start Menu/Programs/Demo Tool/Demo Tool.lnk",
                           "Program Files/Other/other.exe", "Users/me/AppData/Roaming/Demo Tool/settings.ini"})
    WriteScript(prefix_ / file, "");
  // A folder, a single file, a path that does not exist and a host path. Neither of the last two
  // may keep the removal from ending with 0.
  SetStrings(product, u"InstalledPaths",
             {u"C:\\Program Files\\Demo Tool", u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Demo Tool\\Demo Tool.lnk",
              u"C:\\Program Files\\Demo Tool\\missing.txt", os::WindowsPath(host / "keep.txt")});
  SetStrings(u"SOFTWARE\\Classes\\Installer\\Products\\99", u"InstalledPaths", {u"C:\\Program Files\\Other"});
  EXPECT_EQ(Run(u"MsiExec.exe /X" + code), 0u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_32KEY));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, product, 0));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Installer\\Products\\99", 0));
  EXPECT_FALSE(fs::exists(prefix_ / "Program Files/Demo Tool"));
  EXPECT_FALSE(fs::exists(prefix_ / "ProgramData/Microsoft/Windows/Start Menu/Programs/Demo Tool/Demo Tool.lnk"));
  EXPECT_TRUE(fs::exists(prefix_ / "Program Files/Other/other.exe"));
  EXPECT_TRUE(fs::exists(prefix_ / "Users/me/AppData/Roaming/Demo Tool/settings.ini"));  // the user's, left behind
  EXPECT_TRUE(fs::exists(host / "keep.txt"));
  // Gone: unknown product, 1605, of which a Linux exit status keeps the low byte.
  EXPECT_EQ(Run(u"MsiExec.exe /X" + code), 1605u & 0xFF);
  // The code is attached to its option, so both form one argument, the last field of the log line.
  EXPECT_NE(Log("MsiExec.exe").find("\t/X" + os::Utf16ToUtf8(code) + "\n"), std::string::npos);
}

}  // namespace
