#include "cef/uninstall/residue_rules.h"

#include <gtest/gtest.h>

#include "tests/cef/uninstall/residue_fixture.h"

namespace {

using namespace uninstalltest;

TEST(ResidueNames, WildcardsMatchTheWholeNameByteForByte) {
  struct Case {
    const char* path;
    const char* wildcard;
    bool matches;
  };
  const Case cases[] = {
      {"C:/x/a.log", "*.log;*.tmp", true},   {"C:/x/b.tmp", "*.log; *.tmp ", true},
      {"C:/x/c.LOG", "*.log;*.tmp", false},  {"C:/x/x.ini", "?.ini", true},
      {"C:/x/xy.ini", "?.ini", false},       {"C:/x.y/name", "name", true},
      {"C:/x/a.log", "", false},             {"C:/x/a.log", ";", false},
      {"C:/x/abc", "*", true},               {"C:/x/abc", "a*c*", true},
      {"C:/x/墨光.txt", "墨*.txt", true},     {"C:/x/墨光.txt", "??.txt", false},  // bytes, not characters
      {"plain.log", "*.log", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " ~ " + c.wildcard);
    EXPECT_EQ(MatchAnyWildcard(c.path, c.wildcard), c.matches);
  }
}

TEST(ResidueNames, OnlyTheFirstVariableIsExpanded) {
  testsupport::TempPrefix prefix;
  const std::u16string appdata = EnvironmentValue(u"APPDATA");
  ASSERT_FALSE(appdata.empty());
  const std::u16string letters(30000, u'a');
  struct Case {
    std::u16string path;
    std::u16string expanded;
  };
  const Case cases[] = {
      {u"%APPDATA%\\Vendor", appdata + u"\\Vendor"},
      {u"%NOT_SET_ANYWHERE%\\Vendor", u"%NOT_SET_ANYWHERE%\\Vendor"},
      {u"%APPDATA%\\%APPDATA%", appdata + u"\\%APPDATA%"},
      {u"C:\\plain", u"C:\\plain"},
      {u"%1%APPDATA%", u"%1" + appdata},          // a '%' that starts no name is passed over
      {u"%x-y%APPDATA%", u"%x-y" + appdata},
      {u"50%%APPDATA%", u"50%%APPDATA%"},         // "%%" is the first reference: an empty name, never set
      {u"%APPDATA", u"%APPDATA"},
      {u"%" + letters, u"%" + letters},
      {u"%" + letters + u"%", u"%" + letters + u"%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.path.substr(0, 40)));
    EXPECT_EQ(ExpandPercentVars(c.path), c.expanded);
  }
}

TEST(ResidueInstallTest, BothViewsAndAnyNonEmptyValueCount) {
  testsupport::TempPrefix prefix;
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\V32", u"Path", u"C:\\a", KEY_WOW64_32KEY);
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\V64", u"Path", u"C:\\a", KEY_WOW64_64KEY);
  // The key exists in the 32-bit view without the value; the value is in the 64-bit view.
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", u"Other", u"x", KEY_WOW64_32KEY);
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", u"Path", u"C:\\b", KEY_WOW64_64KEY);
  SetNumber(HKEY_CURRENT_USER, u"Software\\Num", u"Installed", 0);
  SetString(HKEY_CURRENT_USER, u"Software\\Empty", u"Path", u"");
  struct Case {
    const char16_t* key;
    const char16_t* value;
    bool exists;
  };
  const Case cases[] = {
      {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\V32", u"Path", true},
      {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\V64", u"Path", true},
      {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Both", u"Path", true},
      {u"hkey_current_user\\Software\\Num", u"Installed", true},  // a number is a present value
      {u"HKEY_CURRENT_USER\\Software\\Empty", u"Path", false},
      {u"HKEY_CURRENT_USER\\Software\\Num", u"Missing", false},
      {u"HKEY_CLASSES_ROOT\\Software\\Num", u"Installed", false},
      {u"HKEY_CURRENT_USER", u"Installed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.key));
    EXPECT_EQ(RegValueExists(c.key, c.value), c.exists);
  }
}

class ResidueRules : public ResidueWorld {
 protected:
  std::vector<ResidueItem> Evaluate(const std::vector<ResidueDirRule>& dirs, std::uint64_t* total = nullptr,
                                    std::vector<std::u16string> os_names = {},
                                    const std::u16string& windows_name = u"win10") {
    ResidueOsRule os_rule;
    os_rule.os_names = std::move(os_names);
    os_rule.executes.push_back({0, u"", 0, {}, dirs});
    std::vector<ResidueItem> items;
    std::uint64_t sum = EvaluateResidueRules({os_rule}, items, windows_name);
    if (total) *total = sum;
    return items;
  }
  static ResidueDirRule Rule(const std::u16string& path, const std::u16string& wildcard, int recursion, int del_folder,
                             int depth = 0) {
    return {recursion, depth, del_folder, wildcard, path, 0};
  }
};

TEST_F(ResidueRules, FilesMatchedAndTheFolderLastWithEverythingCounted) {
  WriteFile(appdata_host_ + "/Vendor/a.log", "12345");
  WriteFile(appdata_host_ + "/Vendor/keep.txt", "123");
  WriteFile(appdata_host_ + "/Vendor/sub/b.log", "1234567");
  std::uint64_t total = 0;
  auto items = Evaluate({Rule(u"%APPDATA%\\Vendor", u"*.log", 1, 0)}, &total);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].folder, appdata_ + u"\\Vendor");
  EXPECT_EQ(items[0].wildcard, u"*.log");
  ASSERT_EQ(items[0].paths.size(), 2u);
  std::u16string slashed = appdata_;
  for (auto& c : slashed)
    if (c == u'\\') c = u'/';
  EXPECT_EQ(items[0].paths[0], slashed + u"/Vendor/a.log");  // '/' separators, walk order
  EXPECT_EQ(items[0].paths[1], slashed + u"/Vendor/sub/b.log");
  EXPECT_EQ(items[0].size, 12u);
  EXPECT_EQ(total, 12u);

  // Deleting the folder removes keep.txt too: the size shown counts it.
  items = Evaluate({Rule(u"%APPDATA%\\Vendor", u"*.log", 0, 1)}, &total);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].paths.size(), 2u);  // a.log (not recursive), then the folder
  EXPECT_EQ(items[0].paths[1], appdata_ + u"\\Vendor");
  EXPECT_EQ(items[0].size, 15u);
  EXPECT_EQ(total, 15u);
}

TEST_F(ResidueRules, EmptyFolderToDeleteIsListedAndMissingFolderGivesNothing) {
  fs::create_directories(appdata_host_ + "/Empty");
  auto items = Evaluate({Rule(u"%APPDATA%\\Empty", u"*.none", 1, 1), Rule(u"%APPDATA%\\Missing", u"*", 1, 1),
                         Rule(u"%UNSET_VAR%\\x", u"*", 1, 1)});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].paths, std::vector<std::u16string>{appdata_ + u"\\Empty"});
  EXPECT_EQ(items[0].size, 0u);
}

TEST_F(ResidueRules, DepthEndsTheWalk) {
  WriteFile(appdata_host_ + "/D/a/deep.log");
  WriteFile(appdata_host_ + "/D/top.log");
  // Walk order: the folder "a" (sorted first), then its content two levels down ends the walk.
  auto items = Evaluate({Rule(u"%APPDATA%\\D", u"*.log", 1, 0, 1)});
  EXPECT_TRUE(items.empty());
  WriteFile(appdata_host_ + "/D/0.log");  // before "a" in walk order
  items = Evaluate({Rule(u"%APPDATA%\\D", u"*.log", 1, 0, 1)});
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].paths.size(), 1u);
  EXPECT_NE(items[0].paths[0].find(u"/D/0.log"), std::u16string::npos);
}

TEST_F(ResidueRules, OsRulesApplyByWindowsName) {
  WriteFile(appdata_host_ + "/W/a.log");
  const auto rule = Rule(u"%APPDATA%\\W", u"*.log", 0, 0);
  EXPECT_EQ(Evaluate({rule}, nullptr, {u"win7"}, u"win10").size(), 0u);
  EXPECT_EQ(Evaluate({rule}, nullptr, {u"win7"}, u"win7").size(), 1u);
  EXPECT_EQ(Evaluate({rule}, nullptr, {u"xp", u"win10"}, u"win10").size(), 1u);
  EXPECT_EQ(Evaluate({rule}, nullptr, {}, u"").size(), 1u);  // no names: everywhere
  EXPECT_EQ(Evaluate({rule}, nullptr, {u""}, u"").size(), 0u);
  EXPECT_EQ(ResidueWindowsName(12), u"win10");
  EXPECT_EQ(ResidueWindowsName(9), u"");
}

TEST_F(ResidueRules, LinksAreNeverFollowedAtAnyLevel) {
  WriteFile(outside_ / "victim/secret.log", "outside");
  fs::create_directories(appdata_host_ + "/Real");
  // The rule's own folder is a link; a folder above the files is a link; a file is a link.
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/LinkedRule");
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/Real/inner");
  fs::create_symlink(outside_ / "victim/secret.log", appdata_host_ + "/Real/file.log");
  fs::create_directories(appdata_host_ + "/Parent");
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/Parent/Linked");
  WriteFile(appdata_host_ + "/Real/own.log");
  std::uint64_t total = 0;
  auto items = Evaluate({Rule(u"%APPDATA%\\LinkedRule", u"*", 1, 1), Rule(u"%APPDATA%\\Real", u"*.log", 1, 1),
                         Rule(u"%APPDATA%\\Parent\\Linked\\..\\Linked", u"*", 1, 1)},
                        &total);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].paths.size(), 2u);  // own.log and the folder; neither link's target
  EXPECT_NE(items[0].paths[0].find(u"/Real/own.log"), std::u16string::npos);
  EXPECT_EQ(items[0].size, 1u);  // the link's target is not counted
  EXPECT_EQ(total, 1u);
}

TEST_F(ResidueRules, ProtectedFoldersAreNeverListedForDeletion) {
  WriteFile(appdata_host_ + "/a.log");
  const std::u16string temp = EnvironmentValue(u"TEMP");
  WriteFile(Host(temp) + "/b.log");
  auto items = Evaluate({Rule(u"%APPDATA%", u"*.log", 0, 1), Rule(u"%TEMP%", u"*.log", 0, 1),
                         Rule(u"%USERPROFILE%\\AppData", u"*.none", 0, 1), Rule(u"C:\\", u"*.none", 0, 1),
                         Rule(u"%APPDATA%\\..", u"*.none", 0, 1)});
  ASSERT_EQ(items.size(), 2u);  // the files inside are leftovers; the folders themselves are not
  EXPECT_EQ(items[0].paths.size(), 1u);
  EXPECT_NE(items[0].paths[0].find(u"/a.log"), std::u16string::npos);
  EXPECT_EQ(items[1].paths.size(), 1u);
  EXPECT_NE(items[1].paths[0].find(u"/b.log"), std::u16string::npos);
}

}  // namespace
