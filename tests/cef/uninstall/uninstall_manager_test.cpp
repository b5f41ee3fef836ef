#include "cef/uninstall/uninstall_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "cef/uninstall/uninstall_keys.h"
#include "cef/uninstall/uninstall_run.h"
#include "platform/os/shell_folders.h"
#include "platform/os/system_info.h"
#include "platform/os/time_zone.h"
#include "tests/cef/uninstall/message_window.h"
#include "tests/cef/uninstall/residue_fixture.h"
#include "tests/support/script_files.h"
#include "tests/support/stderr_capture.h"

namespace {

using namespace uninstalltest;

constexpr char16_t kUninstall[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char16_t kUserUninstall[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr int kTaskThread = 91;

std::u16string Key(const char16_t* name) { return std::u16string(kUninstall) + name; }

void Entry(HKEY root, const std::u16string& key, const std::u16string& name, const std::u16string& command,
           REGSAM view = KEY_WOW64_32KEY) {
  SetString(root, key, u"DisplayName", name, view);
  if (!command.empty()) SetString(root, key, u"UninstallString", command, view);
}

class UninstallManager : public ResidueWorld {
 protected:
  UninstallManager() : tasks_(kTaskThread) { manager_.SetTaskThreadId(kTaskThread); }

  std::vector<UninstallSoftRecord> List() {
    window_.Clear();
    manager_.Start(window_.hwnd());
    EXPECT_TRUE(window_.WaitFor(UM_UNINSTALL_LIST_READY));
    return window_.Rows();
  }
  const UninstallSoftRecord* Find(const std::vector<UninstallSoftRecord>& rows, const std::u16string& name) {
    for (const auto& row : rows)
      if (row.display_name == name) return &row;
    return nullptr;
  }

  TaskThread tasks_;
  MessageWindow window_;
  CUninstallRavuZuz manager_;
};

TEST_F(UninstallManager, ListsBothViewsAndTheUserWithFlagsIconsAndOrder) {
  Entry(HKEY_LOCAL_MACHINE, Key(u"Big"), u"Big Suite", u"\"C:\\Program Files\\Big\\unins.exe\" /S");
  SetNumber(HKEY_LOCAL_MACHINE, Key(u"Big"), u"EstimatedSize", 5000000, KEY_WOW64_32KEY);
  SetString(HKEY_LOCAL_MACHINE, Key(u"Big"), u"DisplayIcon", u"C:\\Program Files\\Big\\big.exe,0", KEY_WOW64_32KEY);
  SetString(HKEY_LOCAL_MACHINE, Key(u"Big"), u"Publisher", u"Big Corp", KEY_WOW64_32KEY);
  SetString(HKEY_LOCAL_MACHINE, Key(u"Big"), u"DisplayVersion", u"2.1", KEY_WOW64_32KEY);
  Entry(HKEY_LOCAL_MACHINE, Key(u"Small"), u"Small Tool", u"C:\\Small\\uninst.exe");
  SetNumber(HKEY_LOCAL_MACHINE, Key(u"Small"), u"EstimatedSize", 512000, KEY_WOW64_32KEY);
  Entry(HKEY_LOCAL_MACHINE, Key(u"Own"), u"Helper", u"C:\\Tools\\RavuZuz.exe /uninstall");
  Entry(HKEY_LOCAL_MACHINE, Key(u"OwnFirst"), u"Starts With Name", u"RavuZuz.exe /uninstall");
  Entry(HKEY_LOCAL_MACHINE, Key(u"Self"), u"岚柏软件管家", u"C:\\P\\uninst.exe");
  Entry(HKEY_LOCAL_MACHINE, Key(u"Patch"), u"A Hotfix", u"C:\\x.exe");
  SetString(HKEY_LOCAL_MACHINE, Key(u"Patch"), u"ReleaseType", u"Hotfix", KEY_WOW64_32KEY);
  Entry(HKEY_LOCAL_MACHINE, Key(u"Hidden"), u"A Component", u"C:\\x.exe");
  SetNumber(HKEY_LOCAL_MACHINE, Key(u"Hidden"), u"SystemComponent", 1, KEY_WOW64_32KEY);
  Entry(HKEY_LOCAL_MACHINE, Key(u"NoCommand"), u"No Command", u"");
  // Installer products: one with a product icon of the same name, one without.
  Entry(HKEY_LOCAL_MACHINE, Key(u"{11111111-2222-3333-4444-555555555555}"), u"Msi App", u"");
  SetNumber(HKEY_LOCAL_MACHINE, Key(u"{11111111-2222-3333-4444-555555555555}"), u"WindowsInstaller", 1, KEY_WOW64_32KEY);
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Installer\\Products\\1111", u"ProductName", u"Msi App",
            KEY_WOW64_32KEY);
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Installer\\Products\\1111", u"ProductIcon", u"C:\\msi\\app.ico",
            KEY_WOW64_32KEY);
  Entry(HKEY_LOCAL_MACHINE, Key(u"{99999999-2222-3333-4444-555555555555}"), u"Msi Plain",
        u"MsiExec.exe /X{99999999-2222-3333-4444-555555555555}");
  Entry(HKEY_CURRENT_USER, std::u16string(kUserUninstall) + u"UserApp", u"User App", u"C:\\U\\un.exe", 0);
  Entry(HKEY_LOCAL_MACHINE, Key(u"Native"), u"Native App", u"C:\\N\\un.exe", KEY_WOW64_64KEY);
  // One leftover group of a removed program.
  WriteLibrary("<soft id=\"5\" name=\"Gone App\"/>", Soft(5, Dir("%APPDATA%\\Gone", "*", 1, 1)));
  WriteFile(appdata_host_ + "/Gone/left.txt", "abc");

  auto rows = List();
  std::vector<std::u16string> names;
  for (const auto& row : rows) names.push_back(row.display_name);
  // HKLM's 32-bit view in key order, the user's key, the 64-bit view, then the leftovers.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Big Suite", u"Starts With Name", u"Small Tool", u"Msi App",
                                                u"Msi Plain", u"User App", u"Native App", u"Gone App"}));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].index, static_cast<int>(i));
  const auto* big = Find(rows, u"Big Suite");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size, 5000000000ULL);
  EXPECT_TRUE(big->large);
  EXPECT_TRUE(big->recently_installed);  // written just now
  EXPECT_EQ(big->icon, u"C:\\Program Files\\Big\\big.exe,0");
  EXPECT_EQ(big->publisher, u"Big Corp");
  EXPECT_EQ(big->display_version, u"2.1");
  EXPECT_EQ(big->key_path, u"HKEY_LOCAL_MACHINE\\" + Key(u"Big"));
  EXPECT_NE(big->install_date.wYear, 0);
  const auto* small = Find(rows, u"Small Tool");
  EXPECT_EQ(small->size, 512000000ULL);
  EXPECT_FALSE(small->large);
  EXPECT_EQ(small->icon, u"C:\\Small\\uninst.exe");  // the command when no icon is named
  EXPECT_EQ(Find(rows, u"Msi App")->icon, u"C:\\msi\\app.ico");
  EXPECT_EQ(Find(rows, u"Msi Plain")->icon, u"C:\\Windows\\SYSTEM32\\MsiExec.exe");
  EXPECT_EQ(Find(rows, u"User App")->key_path, u"HKEY_CURRENT_USER\\" + Key(u"UserApp"));
  EXPECT_TRUE(Find(rows, u"Native App")->wow64_view);
  const auto* gone = Find(rows, u"Gone App");
  EXPECT_TRUE(gone->residue);
  EXPECT_FALSE(gone->recently_installed);
  EXPECT_EQ(gone->size, 3u);
  EXPECT_EQ(manager_.GetResidueCount(), 1);
  EXPECT_EQ(manager_.GetList().size(), rows.size());
}

TEST_F(UninstallManager, SortKeepsProgramsInListingOrderAndFlagsRecentInstalls) {
  auto days_ago = [](int days) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    unsigned long long ticks = ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
                               static_cast<unsigned long long>(days) * 86400ULL * 10000000ULL;
    FILETIME then{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME date{};
    FileTimeToSystemTime(&then, &date);
    return date;
  };
  UninstallSoftList list(5);
  list[0].display_name = u"residue old";
  list[0].residue = true;
  list[0].install_date = days_ago(20);
  list[1].display_name = u"three days";
  list[1].install_date = days_ago(3);
  list[2].display_name = u"residue new";
  list[2].residue = true;
  list[2].install_date = days_ago(1);
  list[3].display_name = u"eight days";
  list[3].install_date = days_ago(8);
  list[4].display_name = u"no date";
  manager_.SortAndFlag(list);
  std::vector<std::u16string> names;
  for (const auto& row : list) names.push_back(row.display_name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"residue new", u"three days", u"residue old", u"eight days", u"no date"}));
  EXPECT_TRUE(list[1].recently_installed);
  EXPECT_FALSE(list[3].recently_installed);
  EXPECT_FALSE(list[4].recently_installed);
  EXPECT_FALSE(list[0].recently_installed);  // residue rows carry no flags
}

TEST(UninstallCommandSplit, CommandsSplitAtTheLastDot) {
  testsupport::TempPrefix prefix;
  char16_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::u16string sys = system;
  struct Case {
    const char16_t* command;
    const char16_t* key;
    std::u16string program;
    std::u16string parameters;
  };
  const Case cases[] = {
      {u"\"C:\\Program Files\\App\\unins000.exe\" /SILENT", u"", u"C:\\Program Files\\App\\unins000.exe", u"/SILENT"},
      {u"C:\\App\\uninst.exe", u"", u"C:\\App\\uninst.exe", u""},
      {u"C:\\App\\uninstaller", u"", u"C:\\App\\uninstaller", u""},
      {u"MsiExec.exe /X{A-B}", u"", sys + u"\\MsiExec.exe", u"/X{A-B}"},  // never the current folder
      {u"", u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Uninstall\\{C-D}", sys + u"\\MsiExec.exe", u"/X{C-D}"},
      // The key's name is one argument, whatever it holds.
      {u"", u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Uninstall\\{E F} /qn", sys + u"\\MsiExec.exe", u"\"/X{E F} /qn\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.command));
    UninstallSoftRecord record;
    record.uninstall_command = c.command;
    record.key_path = c.key;
    UninstallCommand split = SplitUninstallCommand(record);
    EXPECT_EQ(split.program, c.program);
    EXPECT_EQ(split.parameters, c.parameters);
  }
  EXPECT_EQ(BuildUninstallReport(u"墨光 \"x\"", 1, "uninstall_success"),
            os::Utf16ToAnsi(u"{\"softName\":\"墨光 \\\"x\\\"\",\"installStatus\":1,\"msg\":\"uninstall_success\"}"));
}

class UninstallRun : public UninstallManager {
 protected:
  // An uninstaller of "Lumen Text Editor" (an entry of the user's key) that
  // runs `body` and exits with `code`.
  void Program(const std::string& body, int code = 0) {
    testsupport::WriteScript(prefix_ / "Program Files/Lumen/unins000.exe", body + "\nexit " + std::to_string(code));
    Entry(HKEY_CURRENT_USER, std::u16string(kUserUninstall) + u"LumenText", u"Lumen Text Editor",
          u"\"C:\\Program Files\\Lumen\\unins000.exe\" /S", 0);
  }
  std::string RemoveEntry() {
    return "'" + std::string(OM_PROGRAM_DIR) + "/reg' delete 'HKCU\\" + os::Utf16ToUtf8(kUserUninstall) +
           "LumenText' /f >/dev/null";
  }
  // Uninstalls the row and waits for its result.
  Received Uninstall() {
    auto rows = List();
    const auto* row = Find(rows, u"Lumen Text Editor");
    EXPECT_TRUE(row);
    window_.Clear();
    EXPECT_EQ(manager_.UninstallAt(row->index, RowIdentity(*row)), 1);
    Received result{};
    EXPECT_TRUE(window_.WaitFor(UM_UNINSTALL_RESULT, &result));
    EXPECT_EQ(result.wparam, static_cast<WPARAM>(row->index));
    return result;
  }
};

TEST_F(UninstallRun, WaitsForTheUninstallersChildAndJudgesByTheRegistry) {
  // The uninstaller hands the work to a child and ends at once.
  Program("(sleep 1; " + RemoveEntry() + "; touch \"$ORLENMARK_PREFIX/child-done\") &");
  Received result = Uninstall();
  EXPECT_EQ(result.lparam, 1);
  EXPECT_FALSE(result.posted);  // sent from the task thread
  EXPECT_TRUE(fs::exists(prefix_ / "child-done"));  // the result came after the child ended
  EXPECT_EQ(manager_.BusyRow(), u"");
  for (const auto& row : manager_.GetList()) EXPECT_NE(row.display_name, u"Lumen Text Editor");
}

TEST_F(UninstallRun, FailedAndCancelledUninstallsReportFailure) {
  Program("true", 0);  // ends without removing anything
  EXPECT_EQ(Uninstall().lparam, 0);
  Program("true", 1);  // the user cancelled
  EXPECT_EQ(Uninstall().lparam, 0);
}

TEST_F(UninstallRun, MissingUninstallerIsJudgedAtOnceAndPosted) {
  Entry(HKEY_CURRENT_USER, std::u16string(kUserUninstall) + u"LumenText", u"Lumen Text Editor",
        u"C:\\Nowhere\\unins000.exe", 0);
  Received result = Uninstall();
  EXPECT_TRUE(result.posted);
  EXPECT_EQ(result.lparam, 0);
}

TEST_F(UninstallRun, ARowThatChangedOrASecondUninstallIsRefused) {
  WriteFile(prefix_ / "gate.txt", "");
  Program("while [ -e \"$ORLENMARK_PREFIX/gate.txt\" ]; do sleep 0.1; done");
  Entry(HKEY_CURRENT_USER, std::u16string(kUserUninstall) + u"Other", u"Other App", u"C:\\O\\un.exe", 0);
  auto rows = List();
  const auto* lumen = Find(rows, u"Lumen Text Editor");
  const auto* other = Find(rows, u"Other App");
  ASSERT_TRUE(lumen && other);
  EXPECT_EQ(manager_.UninstallAt(lumen->index, RowIdentity(*other)), 0);  // not the row clicked
  EXPECT_EQ(manager_.UninstallAt(99, RowIdentity(*lumen)), 0);
  EXPECT_EQ(manager_.UninstallAt(lumen->index, RowIdentity(*lumen)), 1);
  EXPECT_EQ(manager_.BusyRow(), RowIdentity(*lumen));
  EXPECT_EQ(manager_.UninstallAt(other->index, RowIdentity(*other)), 0);  // one at a time
  fs::remove(prefix_ / "gate.txt");
  EXPECT_TRUE(window_.WaitFor(UM_UNINSTALL_RESULT));
  EXPECT_EQ(manager_.BusyRow(), u"");
}

TEST_F(UninstallRun, ResidueRowIsCleanedOnTheTaskThread) {
  WriteLibrary("<soft id=\"5\" name=\"Gone App\"/>", Soft(5, Dir("%APPDATA%\\Gone", "*", 1, 1)));
  WriteFile(appdata_host_ + "/Gone/left.txt", "abc");
  WriteFile(appdata_host_ + "/Gone/sub/more.txt", "abc");
  auto rows = List();
  const auto* gone = Find(rows, u"Gone App");
  ASSERT_TRUE(gone);
  window_.Clear();
  ASSERT_EQ(manager_.UninstallAt(gone->index, RowIdentity(*gone)), 1);
  Received result{};
  ASSERT_TRUE(window_.WaitFor(UM_UNINSTALL_RESULT, &result));
  EXPECT_EQ(result.lparam, 1);
  EXPECT_FALSE(fs::exists(appdata_host_ + "/Gone"));
  EXPECT_EQ(manager_.GetResidueCount(), 0);
  for (const auto& row : manager_.GetList()) EXPECT_NE(row.display_name, u"Gone App");
}

TEST_F(UninstallRun, AResidueRowWhoseProgramIsInstalledAgainCleansNothingAndLeavesTheList) {
  // The program comes back between the listing and the click: seen by its
  // rule's own install check, or only by the uninstall keys.
  const std::string check = "<reg keypath=\"HKEY_CURRENT_USER\\Software\\Gone\" valname=\"Path\"/>";
  const std::vector<std::function<void()>> installs_again = {
      [] { SetString(HKEY_CURRENT_USER, u"Software\\Gone", u"Path", u"C:\\Gone", 0); },
      [] { Entry(HKEY_CURRENT_USER, std::u16string(kUserUninstall) + u"Gone", u"Gone App", u"C:\\Gone\\un.exe", 0); },
  };
  for (std::size_t way = 0; way < installs_again.size(); ++way) {
    SCOPED_TRACE(way);
    WriteLibrary("<soft id=\"5\" name=\"Gone App\"/><soft id=\"6\" name=\"Other Gone\"/>",
                 Soft(5, Dir("%APPDATA%\\Gone" + std::to_string(way), "*", 1, 1), check) +
                     Soft(6, Dir("%APPDATA%\\Other", "*", 1, 1)));
    const std::string folder = appdata_host_ + "/Gone" + std::to_string(way);
    WriteFile(folder + "/left.txt");
    WriteFile(appdata_host_ + "/Other/x.txt");
    auto rows = List();
    const auto* gone = Find(rows, u"Gone App");
    ASSERT_TRUE(gone);
    installs_again[way]();
    WriteFile(folder + "/written-since.txt");
    window_.Clear();
    ASSERT_EQ(manager_.UninstallAt(gone->index, RowIdentity(*gone)), 1);
    Received result{};
    ASSERT_TRUE(window_.WaitFor(UM_UNINSTALL_RESULT, &result));
    EXPECT_EQ(result.lparam, kResidueProgramInstalled);
    EXPECT_EQ(result.wparam, static_cast<WPARAM>(gone->index));
    EXPECT_TRUE(fs::exists(folder + "/left.txt"));
    EXPECT_TRUE(fs::exists(folder + "/written-since.txt"));
    // The row is gone; the badge's count is the list's residue rows.
    const auto list = manager_.GetList();
    EXPECT_EQ(Find(list, u"Gone App"), nullptr);
    ASSERT_TRUE(Find(list, u"Other Gone"));
    EXPECT_EQ(manager_.GetResidueCount(), 1);
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].index, static_cast<int>(i));
    EXPECT_EQ(manager_.BusyRow(), u"");
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Gone");
  }
}

TEST_F(UninstallManager, ARulePathLongerThanThePathLimitIsRefusedAndTheOthersAreListed) {
  const std::string letters(30000, 'a');
  WriteLibrary("<soft id=\"5\" name=\"Long\"/><soft id=\"6\" name=\"Long Too\"/><soft id=\"7\" name=\"Fine\"/>",
               Soft(5, Dir("%" + letters, "*", 1, 1)) + Soft(6, Dir("%APPDATA%\\" + std::string(250, 'b'), "*", 1, 1)) +
                   Soft(7, Dir("%APPDATA%\\Fine", "*", 1, 1)));
  WriteFile(appdata_host_ + "/Fine/a.txt");
  testsupport::StderrCapture log;
  auto rows = List();  // on the manager's worker, as at every start
  const std::string lines = log.Stop();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].display_name, u"Fine");
  EXPECT_NE(lines.find("residue rule 5: a path of 30001 characters is longer than the limit of 259"), std::string::npos)
      << lines.substr(0, 2000);
  EXPECT_NE(lines.find("residue rule 6: a path of"), std::string::npos) << lines.substr(0, 2000);
}

TEST_F(UninstallManager, ARescanDropsTheEarlierListing) {
  Entry(HKEY_CURRENT_USER, std::u16string(kUserUninstall) + u"A", u"A App", u"C:\\A\\un.exe", 0);
  manager_.Start(window_.hwnd());
  manager_.Rescan();  // at once: the first listing is stale whatever it has sent
  // The first worker may have finished its whole listing before the rescan:
  // its ready message is then the first one, and stale.
  ASSERT_TRUE(window_.WaitFor(UM_UNINSTALL_LIST_READY, nullptr, [&](const Received& ready) {
    return manager_.IsCurrentListing(static_cast<int>(ready.wparam));
  }));
  int ready_messages = 0;
  for (const Received& r : window_.Messages())
    if (r.message == UM_UNINSTALL_LIST_READY) ready_messages += manager_.IsCurrentListing(static_cast<int>(r.wparam));
  EXPECT_EQ(ready_messages, 1);
  // Rows the stopped worker may have sent are recognisable as stale; the
  // current listing sent its row once.
  int current = 0;
  for (const auto& row : window_.Rows()) current += manager_.IsCurrentListing(row.listing);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(manager_.GetList().size(), 1u);
}

}  // namespace
