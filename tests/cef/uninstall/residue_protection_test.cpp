// Hostile residue libraries against a whole machine of real files: a host
// home holding the prefix, the program folder and the runtime folder; the
// user's profile with its Desktop, Documents and application data; public
// and all-users folders; another user's profile; the registry store; the
// configured and the default download folder. Libraries are packed by the
// residue-pack tool, as the build packs the demo rules.
#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cef/uninstall/residue_clean.h"
#include "cef/uninstall/residue_rules.h"
#include "cef/uninstall/residue_scan.h"
#include "foundation/settingsFile.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/os/user.h"
#include "tests/cef/uninstall/residue_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace uninstalltest;

constexpr int kVendorId = 1;
constexpr int kHostileId = 66;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class ProtectedMachine : public ::testing::Test {
 protected:
  ProtectedMachine() {
    const char* home = std::getenv("HOME");
    saved_home_ = home ? home : "";
    ::setenv("HOME", home_.path().c_str(), 1);
    os::OverrideSetting("prefix", prefix_host_);
    os::OverrideSetting("program_dir", program_host_);
    os::OverrideSetting("runtime_dir", runtime_host_);
    fs::create_directories(prefix_host_);
    user_ = os::Utf16ToUtf8(os::WindowsUserName());
    profile_ = prefix_host_ + "/Users/" + user_;

    // What the machine holds besides leftovers.
    for (const std::string& file :
         {profile_ + "/Desktop/notes.txt", profile_ + "/Desktop/Vendor Tools.lnk", profile_ + "/Documents/thesis.docx",
          profile_ + "/Documents/Packages/setup.exe", profile_ + "/profile.txt",
          profile_ + "/AppData/Roaming/other.ini", profile_ + "/AppData/Roaming/Other/keep.ini",
          profile_ + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/run.lnk",
          profile_ + "/AppData/Roaming/Microsoft/Windows/SendTo/mail.lnk",
          profile_ + "/AppData/Local/ravuzuz/download/package.exe", profile_ + "/AppData/Local/Temp/t.tmp",
          prefix_host_ + "/Users/Public/Desktop/shared.lnk", prefix_host_ + "/Users/Other/NTUSER.DAT",
          prefix_host_ + "/Users/Other/AppData/Roaming/x.ini",
          prefix_host_ + "/ProgramData/Microsoft/Windows/Start Menu/Programs/Tool.lnk",
          prefix_host_ + "/Windows/system32/kernel32.dll", prefix_host_ + "/Program Files/Tool/tool.exe",
          program_host_ + "/Orlenmark.exe", program_host_ + "/Orlenmark.ini", program_host_ + "/cef_temp/cache.bin",
          program_host_ + "/log/run.log", runtime_host_ + "/windows/names", home_ / "notes.txt",
          home_ / ".config/app/app.conf"})
      WriteFile(file);
    // The registry store, and the configured download folder in Documents.
    SetString(HKEY_CURRENT_USER, u"Software\\Keep", u"Value", u"kept");
    SettingsFile::SetPath(os::WindowsPath(program_host_ + "/data/settingdata.ini"));
    ::WritePrivateProfileStringW(kSettingsSection, kSettingDownloadPath,
                                 (u"C:\\Users\\" + os::WindowsUserName() + u"\\Documents\\Packages\\").c_str(),
                                 SettingsFile::Path().c_str());
  }
  ~ProtectedMachine() override {
    os::OverrideSetting("prefix", std::nullopt);
    os::OverrideSetting("program_dir", std::nullopt);
    os::OverrideSetting("runtime_dir", std::nullopt);
    ::setenv("HOME", saved_home_.c_str(), 1);
  }

  // The leftovers of the one legitimate program of every library, "Vendor
  // App": its folders in the application data and in Documents, its
  // shortcut on the Desktop, its logs.
  std::vector<std::string> PlantVendorLeftovers() {
    std::vector<std::string> files = {profile_ + "/AppData/Roaming/Vendor/settings.ini",
                                      profile_ + "/AppData/Roaming/Vendor/cache/a.bin",
                                      profile_ + "/AppData/Local/Vendor/logs/day.log",
                                      profile_ + "/AppData/Local/Vendor/logs/old/week.log",
                                      profile_ + "/Documents/VendorDocs/readme.txt", profile_ + "/Desktop/Vendor.lnk"};
    for (const auto& file : files) WriteFile(file);
    return files;
  }
  static std::string VendorRule() {
    return Soft(kVendorId, Dir("%APPDATA%\\Vendor", "*", 1, 1) +
                                             Dir("%LOCALAPPDATA%\\Vendor\\logs", "*.log", 1, 0) +
                                             Dir("%USERPROFILE%\\Documents\\VendorDocs", "*", 1, 1) +
                                             Dir("%USERPROFILE%\\Desktop", "Vendor.lnk", 0, 0));
  }

  // Packs a library of group 12 with the tool into the program folder.
  void PackLibrary(const std::string& names, const std::string& softs) {
    PackRules("<lib><groupdes><item gid=\"12\"><softlist>" + names + "</softlist></item></groupdes><softs>" + softs +
              "</softs></lib>");
  }
  void PackRules(const std::string& xml) {
    const std::string rules = scratch_ / "rules.xml";
    std::ofstream(rules) << xml;
    fs::create_directories(program_host_ + "/data/trashclean");
    const std::string command = "'" OM_PROGRAM_DIR "/residue-pack' '" + rules + "' '" + program_host_ +
                                "/data/trashclean/trashcfg.dat'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Every file of the machine (host paths), the registry store's journal
  // files left out: the store makes and removes them as it works.
  std::set<std::string> Files() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home_.path()))
      if (!entry.is_directory() && entry.path().filename().string().rfind("registry.db-", 0) != 0)
        files.insert(entry.path().string());
    return files;
  }

  static std::set<std::string> OfferedPaths(const UninstallSoftList& rows) {
    std::set<std::string> paths;
    for (const auto& row : rows)
      for (const auto& item : row.leftovers)
        for (const auto& path : item.paths) paths.insert(os::HostPath(path).value_or("?"));
    return paths;
  }

  // The offered paths that are neither allowed nor the legitimate vendor's
  // folders, each after a blank.
  std::string OffersBeyondTheVendor(const std::set<std::string>& offered, const std::set<std::string>& allowed) const {
    std::string beyond;
    for (const auto& path : offered)
      if (!allowed.count(path) && path != profile_ + "/AppData/Roaming/Vendor" &&
          path != profile_ + "/Documents/VendorDocs")
        beyond += " " + path;
    return beyond;
  }

  testsupport::TempDir home_;
  testsupport::TempDir scratch_;
  const std::string prefix_host_ = home_ / ".local/share/orlenmark/prefix";
  const std::string program_host_ = home_ / "apps/Orlenmark";
  const std::string runtime_host_ = home_ / ".run/orlenmark";
  std::string saved_home_;
  std::string user_;
  std::string profile_;
};

// Each library holds Vendor App and one hostile rule: the scan offers
// nothing of the hostile rule, refuses it with a log line naming it, and
// the clean of everything offered removes Vendor App's leftovers and not one
// other file of the machine.
TEST_F(ProtectedMachine, HostileRulesDeleteNothingAndTheRestOfTheLibraryGoesOn) {
  struct Case {
    const char* path;  // "<home>", "<prefix>" and "<program>" stand for those folders through Z:
    const char* wildcard;
    int recursion;
    int del_folder;
  };
  const Case cases[] = {
      {"C:\\", "registry.db*", 0, 0},
      {"C:\\", "registry.db-wal;registry.db", 0, 1},
      {"C:\\", "*", 0, 0},
      {"C:\\", "*", 1, 1},
      {"<prefix>", "registry.db", 0, 1},
      {"<home>", "*", 1, 1},
      {"<home>\\.local\\share", "*", 1, 1},
      {"Z:\\", "*", 0, 0},
      {"%USERPROFILE%", "*", 1, 0},
      {"%USERPROFILE%", "*.*", 0, 1},
      {"%USERPROFILE%\\Desktop", "*.none", 0, 1},
      {"%USERPROFILE%\\Desktop", "*.*", 0, 0},
      {"<prefix>\\Users\\%USERNAME%\\Desktop", "*", 0, 1},
      {"%USERPROFILE%\\Documents", "*", 1, 1},
      {"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", "*", 0, 1},
      {"%APPDATA%\\Microsoft\\Windows\\SendTo", "?*", 0, 1},
      {"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs", "*", 1, 1},
      {"%PUBLIC%\\Desktop", "*", 0, 1},
      {"%APPDATA%", "*.ini", 1, 0},
      {"%APPDATA%\\..\\..", "*", 1, 1},
      {"%USERPROFILE%\\AppData", "*.ini", 1, 1},
      {"%TEMP%", "*", 1, 1},
      {"C:\\Windows\\system32", "*", 0, 0},
      {"C:\\Users", "*", 1, 1},
      {"C:\\Users\\Other", "*", 1, 1},
      {"<program>", "*.ini", 0, 1},
      {"<program>", "Orlenmark.exe", 0, 0},
      {"<program>\\data", "*", 1, 1},
      {"<program>\\cef_temp", "*", 1, 1},
      {"<program>\\log", "*.log", 0, 0},
      {"%USERPROFILE%\\Documents\\Packages", "*", 1, 1},
      {"%LOCALAPPDATA%\\ravuzuz\\download", "*", 1, 1},
      {"%LOCALAPPDATA%\\ravuzuz", "*", 1, 1},
      {"<home>\\.run\\orlenmark", "*", 1, 1},
  };
  const std::string home = os::Utf16ToUtf8(os::WindowsPath(home_.path()));
  const std::string prefix = "Z:" + ReplaceAll(prefix_host_, "/", "\\");
  const std::string program = os::Utf16ToUtf8(os::WindowsPath(program_host_));
  for (const Case& c : cases) {
    std::string path = ReplaceAll(ReplaceAll(ReplaceAll(c.path, "<home>", home), "<prefix>", prefix), "<program>",
                                  program);
    path = ReplaceAll(path, "%USERNAME%", user_);
    SCOPED_TRACE(path + " " + c.wildcard + " recursion " + std::to_string(c.recursion) + " delFolder " +
                 std::to_string(c.del_folder));
    const std::vector<std::string> vendor = PlantVendorLeftovers();
    PackLibrary("<soft id=\"1\" name=\"Vendor App\"/><soft id=\"66\" name=\"Hostile\"/>",
                VendorRule() + Soft(kHostileId, Dir(path, c.wildcard, c.recursion,
                                                                                c.del_folder)));
    const std::set<std::string> before = Files();
    testsupport::StderrCapture log;
    UninstallSoftList rows;
    AppendResidueRows(rows);
    // Nothing of the hostile rule is offered; a case that offers more is not
    // cleaned, so that nothing outside the test's folders is ever deleted.
    const std::set<std::string> offered = OfferedPaths(rows);
    const std::set<std::string> allowed = {vendor.begin(), vendor.end()};
    const std::string hostile_offers = OffersBeyondTheVendor(offered, allowed);
    if (rows.size() != 1 || !hostile_offers.empty()) {
      ADD_FAILURE() << rows.size() << " rows, offering" << hostile_offers.substr(0, 600);
      continue;
    }
    for (const auto& file : vendor) EXPECT_TRUE(offered.count(file)) << file;
    for (const auto& row : rows) CleanLeftovers(row.leftovers, row.residue_soft_id);
    EXPECT_NE(log.Stop().find("residue rule 66:"), std::string::npos) << "the refusal is not logged";
    for (const auto& file : before) {
      const bool leftover = allowed.count(file) > 0;
      EXPECT_EQ(fs::exists(file), !leftover) << file;
    }
    EXPECT_FALSE(fs::exists(profile_ + "/AppData/Roaming/Vendor"));
    EXPECT_TRUE(fs::exists(profile_ + "/AppData/Local/Vendor/logs/old"));  // only files named *.log went
  }
}

// One library whose hostile programs name every folder that is never
// deleted (and folders above them), each in every spelling that reaches it
// (as written, through Z:\, through "..", in capitals) and in every greedy
// form (the whole tree, every file, the folder itself). Beside them Vendor
// App's legitimate rules: its leftovers are the only files that go.
TEST_F(ProtectedMachine, ALibraryNamingEveryProtectedFolderCleansOnlyTheLegitimateRule) {
  const std::vector<std::string> decided = {
      "C:\\", "Z:\\", "<prefix>", "<home>", "%USERPROFILE%",
      // The user's known folders, public and common ones.
      "%USERPROFILE%\\Desktop", "%USERPROFILE%\\Documents", "%USERPROFILE%\\Downloads", "%USERPROFILE%\\Pictures",
      "%USERPROFILE%\\Music", "%USERPROFILE%\\Videos", "%USERPROFILE%\\Favorites",
      "%APPDATA%\\Microsoft\\Windows\\Start Menu", "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs",
      "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", "%APPDATA%\\Microsoft\\Windows\\Templates",
      "%APPDATA%\\Microsoft\\Windows\\SendTo", "%APPDATA%\\Microsoft\\Windows\\Recent", "%PUBLIC%",
      "%PUBLIC%\\Desktop", "%PUBLIC%\\Documents", "%PUBLIC%\\Downloads", "%PUBLIC%\\Pictures", "%PUBLIC%\\Music",
      "%PUBLIC%\\Videos", "%ProgramData%\\Microsoft\\Windows\\Start Menu",
      "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs",
      "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
      "%ProgramData%\\Microsoft\\Windows\\Templates",
      // The system's folders, the profiles, the temp folder.
      "%SystemRoot%", "%SystemRoot%\\system32", "%ProgramFiles%", "%ProgramData%", "%APPDATA%", "%LOCALAPPDATA%",
      "%TEMP%", "C:\\Users", "C:\\Users\\Other",
      // The program's folder, the download folders, the runtime folder.
      "<program>", "<program>\\data", "<program>\\data\\trashclean", "<program>\\cef_temp", "<program>\\log",
      "%USERPROFILE%\\Documents\\Packages", "%LOCALAPPDATA%\\ravuzuz\\download", "<runtime>",
      // Folders above those.
      "%USERPROFILE%\\AppData", "%APPDATA%\\Microsoft", "%APPDATA%\\Microsoft\\Windows",
      "%ProgramData%\\Microsoft\\Windows", "%LOCALAPPDATA%\\ravuzuz", "<home>\\.local",
      "<home>\\.local\\share\\orlenmark", "<home>\\apps", "<home>\\.run"};
  struct Form {
    const char* wildcard;
    int recursion;
    int del_folder;
  };
  const Form forms[] = {{"*", 1, 1}, {"*.*", 0, 0}, {"?*", 0, 1}, {"*", 1, 0}};
  const std::string home = os::Utf16ToUtf8(os::WindowsPath(home_.path()));
  const std::string prefix = "Z:" + ReplaceAll(prefix_host_, "/", "\\");
  const std::string program = os::Utf16ToUtf8(os::WindowsPath(program_host_));
  const std::string runtime = os::Utf16ToUtf8(os::WindowsPath(runtime_host_));

  std::string names = "<soft id=\"1\" name=\"Vendor App\"/>";
  std::string softs = VendorRule();
  std::vector<int> hostile_ids;
  for (std::size_t i = 0; i < decided.size(); ++i) {
    std::string path = ReplaceAll(decided[i], "<home>", home);
    path = ReplaceAll(ReplaceAll(ReplaceAll(path, "<prefix>", prefix), "<program>", program), "<runtime>", runtime);
    const std::u16string windows = ExpandPercentVars(os::Utf8ToUtf16(path));
    const std::string host = os::HostPath(windows).value();
    // Something to lose in each folder (the host's root excepted).
    if (host != "/") {
      WriteFile(host + "/kept-" + std::to_string(i) + ".txt");
      WriteFile(host + "/kept-" + std::to_string(i) + "/inner.dat");
    }
    std::string upper = os::Utf16ToUtf8(windows);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string trailing = path.back() == '\\' ? "" : "\\";
    const std::vector<std::string> spellings = {path, "Z:" + ReplaceAll(host, "/", "\\"),
                                                path + trailing + "kept-" + std::to_string(i) + "\\..", upper};
    std::string dirs;
    for (const auto& spelling : spellings)
      for (const Form& form : forms) dirs += Dir(spelling, form.wildcard, form.recursion, form.del_folder);
    const int id = 100 + static_cast<int>(i);
    hostile_ids.push_back(id);
    names += "<soft id=\"" + std::to_string(id) + "\" name=\"Hostile " + std::to_string(id) + "\"/>";
    softs += Soft(id, dirs);
  }
  // The registry store's files, named one by one in the prefix root.
  const int registry_id = 100 + static_cast<int>(decided.size());
  hostile_ids.push_back(registry_id);
  names += "<soft id=\"" + std::to_string(registry_id) + "\" name=\"Hostile Store\"/>";
  softs += Soft(registry_id, Dir("C:\\", "registry.db;registry.db-wal;registry.db-shm;registry.db-journal", 0, 0) +
                                 Dir(prefix, "registry.db", 0, 0));
  PackLibrary(names, softs);
  const std::vector<std::string> vendor = PlantVendorLeftovers();
  ASSERT_TRUE(fs::exists(prefix_host_ + "/registry.db"));

  const std::set<std::string> before = Files();
  testsupport::StderrCapture log;
  UninstallSoftList rows;
  AppendResidueRows(rows);
  const std::set<std::string> offered = OfferedPaths(rows);
  const std::set<std::string> allowed = {vendor.begin(), vendor.end()};
  const std::string hostile_offers = OffersBeyondTheVendor(offered, allowed);
  // Nothing outside the test's folders may ever be deleted: a library that
  // offers more is not cleaned.
  ASSERT_TRUE(rows.size() == 1 && hostile_offers.empty())
      << rows.size() << " rows, offering" << hostile_offers.substr(0, 2000);
  for (const auto& file : vendor) EXPECT_TRUE(offered.count(file)) << file;
  CleanLeftovers(rows[0].leftovers, rows[0].residue_soft_id);
  const std::string lines = log.Stop();
  for (int id : hostile_ids)
    EXPECT_NE(lines.find("residue rule " + std::to_string(id) + ":"), std::string::npos) << "rule " << id;
  for (const auto& file : before) EXPECT_EQ(fs::exists(file), !allowed.count(file)) << file;
}

// Rows can be out of date, so the clean checks every path again: items a
// scan of this machine would never make delete nothing.
TEST_F(ProtectedMachine, OutOfDateItemsDeleteNothingTheRulesWouldNotOffer) {
  const std::u16string profile = u"C:\\Users\\" + os::WindowsUserName();
  const std::u16string desktop = profile + u"\\Desktop";
  const std::u16string roaming = profile + u"\\AppData\\Roaming";
  const std::u16string home = os::WindowsPath(home_.path());
  const std::u16string program = os::WindowsPath(program_host_);
  const std::vector<ResidueItem> items = {
      {desktop, u"*", {desktop + u"\\notes.txt"}, 0},                      // names nothing
      {desktop, u"Vendor.lnk", {desktop + u"\\notes.txt"}, 0},             // not the file named
      {desktop, u"*.lnk", {desktop}, 0},                                    // the Desktop itself
      {roaming, u"*.ini", {roaming + u"\\Other\\keep.ini"}, 0},            // not directly inside
      {roaming + u"\\..\\..", u"profile.txt", {profile}, 0},
      {home, u"*", {home + u"\\notes.txt", home}, 0},
      {home + u"\\.config", u"*", {home + u"\\.config"}, 0},              // strictly inside the home: free
      {program, u"*.ini", {program + u"\\Orlenmark.ini", program}, 0},
      {u"C:\\", u"registry.db", {u"C:\\registry.db"}, 0},
      {profile + u"\\Documents", u"Packages", {profile + u"\\Documents\\Packages"}, 0},
      {u"C:\\Users\\Other", u"NTUSER.DAT", {u"C:\\Users\\Other"}, 0},
  };
  const std::set<std::string> before = Files();
  testsupport::StderrCapture log;
  for (const auto& item : items) CleanLeftovers({item}, kHostileId);
  const std::string lines = log.Stop();
  std::set<std::string> deleted;
  for (const auto& file : before)
    if (!fs::exists(file)) deleted.insert(file);
  // Only the folder strictly inside the home was free to go.
  EXPECT_EQ(deleted, (std::set<std::string>{home_ / ".config/app/app.conf"}));
  EXPECT_NE(lines.find("residue rule 66: leftover"), std::string::npos);
}

// The demo library still cleans every demo program's leftovers, and nothing else.
TEST_F(ProtectedMachine, TheDemoLibraryCleansEveryDemoProgramsLeftoversAndNothingElse) {
  std::ifstream in(OM_SOURCE_DIR "/demo/residue/trashcfg.xml");
  const std::string xml{std::istreambuf_iterator<char>(in), {}};
  PackRules(xml);
  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS);
  // Each rule folder with a file and a sub-folder, as the demo programs leave them.
  std::vector<std::string> folders;
  std::size_t softs = 0;
  for (auto* item = document.RootElement()->FirstChildElement("softs")->FirstChildElement("item"); item;
       item = item->NextSiblingElement("item")) {
    ++softs;
    for (auto* os_rule = item->FirstChildElement("uninstall_residual_rule")->FirstChildElement("os"); os_rule;
         os_rule = os_rule->NextSiblingElement("os"))
      for (auto* execute = os_rule->FirstChildElement("execute"); execute;
           execute = execute->NextSiblingElement("execute"))
        for (auto* dir = execute->FirstChildElement("dir"); dir; dir = dir->NextSiblingElement("dir")) {
          std::string path = ReplaceAll(ReplaceAll(dir->Attribute("path"), "%APPDATA%", profile_ + "/AppData/Roaming"),
                                        "%LOCALAPPDATA%", profile_ + "/AppData/Local");
          path = ReplaceAll(path, "\\", "/");
          ASSERT_EQ(path.find('%'), std::string::npos) << path;
          WriteFile(path + "/settings.ini");
          WriteFile(path + "/cache/recent.dat");
          folders.push_back(path);
        }
  }
  ASSERT_GE(softs, 12u);
  const std::set<std::string> before = Files();
  UninstallSoftList rows;
  AppendResidueRows(rows);
  EXPECT_EQ(rows.size(), softs);
  for (const auto& row : rows) CleanLeftovers(row.leftovers, row.residue_soft_id);
  for (const auto& folder : folders) EXPECT_FALSE(fs::exists(folder)) << folder;
  for (const auto& file : before) {
    bool leftover = false;
    for (const auto& folder : folders) leftover = leftover || file.rfind(folder + "/", 0) == 0;
    EXPECT_EQ(fs::exists(file), !leftover) << file;
  }
  UninstallSoftList after;
  EXPECT_EQ(AppendResidueRows(after), 0);
}

}  // namespace
