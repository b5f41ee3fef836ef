/*
 * Checks the list of available updates that a scan leaves on disk, the texts the pages are given
 * from it, and the ignore and restore requests the pages send back. The tests register programs as
 * installed, run the scanner and then call RebuildStoredUpdateList, comparing both its return
 * value and the file. The scanner and the ignore list are singletons shared by the whole process,
 * so the fixture resets the first around each test and loads the second again before it.
 */
#include "cef/installed/update_list_pages.h"

#include <gtest/gtest.h>

#include "cef/installed/install_ravuzuz.h"
#include "foundation/jsoncppRead.h"
#include "tests/cef/installed/installed_fixture.h"
#include "tests/support/free_port.h"

namespace {

using namespace installedtest;

class UpdateListTest : public InstalledWorld {
 protected:
  void SetUp() override {
    InstalledWorld::SetUp();
    scanner_->ResetForTesting();
    CIgnoreUpdateConfig::GetInstance()->FilePath();
    CIgnoreUpdateConfig::GetInstance()->Load();
  }
  void TearDown() override {
    scanner_->ResetForTesting();
    InstalledWorld::TearDown();
  }

  // The result of the read is dropped, so an emptied file and a missing one can look alike here; a
  // test that needs the difference asks PathExists too.
  std::string Stored() {
    std::string bytes;
    os::ReadWholeFile(UpdateListPath(), bytes);
    return bytes;
  }
  // The soft ids of a {"softList":[…]} text.
  static std::vector<int> Ids(const std::string& json) {
    Json::Value value;
    std::vector<int> ids;
    // The stored file starts with a UTF-8 byte order mark and the page text does not; cutting it
    // here lets one helper read both. Text that fails to parse gives an empty vector.
    std::string text = json.rfind("\xEF\xBB\xBF", 0) == 0 ? json.substr(3) : json;
    if (!ReadJsoncpp(text, value)) return ids;
    for (const Json::Value& entry : value["softList"]) ids.push_back(entry["softid"].asInt());
    return ids;
  }
  void InstallExemptProgram() {
    AddUninstallEntry(HKEY_LOCAL_MACHINE, u"PhotoAlbum",
                      {{u"DisplayName", u"Photo Album Pro"}, {u"DisplayVersion", u"6.0.0"},
                       {u"UninstallString", u"uninst.exe"}});
  }

  CInstallRavuZuz* scanner_ = CInstallRavuZuz::GetInstance();
};

TEST_F(UpdateListTest, TheStoredListFollowsEveryScanWithoutExemptOrIgnoredPrograms) {
  InstallDemoPrograms();
  InstallExemptProgram();
  scanner_->Scan();
  // Photo Album Pro is out of date but exempt; Pixel Painter is current.
  EXPECT_EQ(RebuildStoredUpdateList(), 6);
  EXPECT_EQ(Stored().substr(0, 3), "\xEF\xBB\xBF");
  // The order is part of the check: the ids are not sorted by number.
  EXPECT_EQ(Ids(Stored()), (std::vector<int>{1004, 1005, 1001, 1002, 1008, 1010}));
  EXPECT_EQ(scanner_->GetUpdateCount(), 6);

  EXPECT_TRUE(IgnoreUpdateFromPage(uR"({"softList":[{"softid":"1005","version":"12.0.0","allver":0}]})"));
  EXPECT_EQ(CountCurrentUpdates(), 5);  // the badge drops at once
  EXPECT_EQ(RebuildStoredUpdateList(), 5);
  EXPECT_EQ(Ids(Stored()), (std::vector<int>{1004, 1001, 1002, 1008, 1010}));
  EXPECT_EQ(Ids(os::Utf16ToUtf8(UpdateListForPage())), Ids(Stored()));

  // The entry was stored with version 12.0.0 and the request names an empty one, yet the count
  // returns to six: the soft id alone finds the entry.
  RestoreUpdateFromPage(uR"({"softList":[{"softid":"1005","version":"","allver":0}]})");
  EXPECT_EQ(CountCurrentUpdates(), 6);

  // Every update ignored: the file is emptied, not removed.
  for (const char16_t* id : {u"1004", u"1005", u"1001", u"1002", u"1008", u"1010"})
    EXPECT_TRUE(CIgnoreUpdateConfig::GetInstance()->SetIgnore(id, u"", 1));
  // These entries have an empty version and allver 1, which is enough to leave a program out, so
  // six updates less six ignored gives 0.
  EXPECT_EQ(RebuildStoredUpdateList(), 0);
  EXPECT_TRUE(os::PathExists(UpdateListPath()));
  EXPECT_EQ(Stored(), "");
  EXPECT_EQ(UpdateListForPage(), u"");
}

TEST_F(UpdateListTest, WithoutAGoodScanTheStoredListStands) {
  // Before this run's first scan the pages get what the last run stored.
  InstallDemoPrograms();
  ASSERT_TRUE(os::CreateFolderTree(ProgramFolder() + u"data\\ravuzuz"));
  ASSERT_TRUE(os::WriteFileAtomically(UpdateListPath(), "\xEF\xBB\xBF{\"softList\":[{\"softid\":1001}]}"));
  // With no scan result yet, the full software list falls back to the stored update list as well,
  // without its byte order mark.
  EXPECT_EQ(SoftListForPage(), u"{\"softList\":[{\"softid\":1001}]}");
  EXPECT_EQ(UpdateListForPage(), u"{\"softList\":[{\"softid\":1001}]}");
  EXPECT_EQ(CountCurrentUpdates(), 0);  // no badge before the first scan

  // A scan against a catalogue that fails changes nothing stored.
  PointCatalogueAt(testsupport::RefusedOrigin());
  scanner_->Scan();
  // -1 means there was no scan result to build from and the file was left alone; 0 would mean a
  // good scan without updates, which empties an existing file.
  EXPECT_EQ(RebuildStoredUpdateList(), -1);
  EXPECT_EQ(Ids(Stored()), std::vector<int>{1001});

  PointCatalogueAt(server_.base_url());
  scanner_->Scan();
  EXPECT_NE(SoftListForPage().find(u"\"filePath\""), std::u16string::npos);  // now the scan result
  EXPECT_EQ(RebuildStoredUpdateList(), 6);
  PointCatalogueAt(testsupport::RefusedOrigin());
  scanner_->Scan();
  // Unlike the first failure, this one follows a good scan in the same run, so the earlier result
  // still counts and the rebuild gives 6 instead of -1.
  EXPECT_EQ(RebuildStoredUpdateList(), 6);
  EXPECT_EQ(Ids(Stored()).size(), 6u);
}

TEST_F(UpdateListTest, ANoUpdateScanCreatesNoFile) {
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"PixelPainter",
                    {{u"DisplayName", u"Pixel Painter"}, {u"DisplayVersion", u"2.4.0"}, {u"UninstallString", u"u.exe"}});
  scanner_->Scan();
  EXPECT_EQ(RebuildStoredUpdateList(), 0);
  // An empty result only empties a file that is already there; it does not create one.
  EXPECT_FALSE(os::PathExists(UpdateListPath()));
}

TEST_F(UpdateListTest, PageRequestsOfTheIgnoreList) {
  struct Case {
    std::u16string params;
    bool result;
  };
  const Case cases[] = {
      {u"", false},
      {u"not json", false},
      {uR"({"softList":[{"softid":1001,"version":"3.2.1","allver":0}]})", false},  // a number is no softid
      {uR"({"softList":[{"softid":"1001","allver":0}]})", false},                  // nothing to ignore
      {uR"({"softList":[{"softid":"1001","version":"3.2.1"}]})", true},
      {uR"({"softList":[{"softid":"1002","allver":1},{"softid":"1003","allver":1}]})", true},  // the first only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.params));
    EXPECT_EQ(IgnoreUpdateFromPage(c.params), c.result);
  }
  std::u16string json;
  CIgnoreUpdateConfig::GetInstance()->ToJson(json);
  // The refused rows left nothing behind, 1003 was dropped as the second element of its request,
  // and the missing allver of 1001 was stored as 0.
  EXPECT_EQ(json, uR"({"softList":[{"allver":0,"softid":"1001","version":"3.2.1"},{"allver":1,"softid":"1002","version":""}]})");
  for (const char16_t* nothing : {u"", u"{", uR"({"softList":[{"softid":1001}]})"}) RestoreUpdateFromPage(nothing);
  EXPECT_EQ(CIgnoreUpdateConfig::GetInstance()->Entries().size(), 2u);
  // Both version and allver differ from the stored entry, and it is removed all the same.
  RestoreUpdateFromPage(uR"({"softList":[{"softid":"1001","version":"x","allver":1}]})");
  EXPECT_EQ(CIgnoreUpdateConfig::GetInstance()->Entries().size(), 1u);
}

TEST_F(UpdateListTest, TheUnwrittenAutoUpdateListIsReadAsItStands) {
  EXPECT_EQ(AutoUpdateListForPage(), u"");
  ASSERT_TRUE(os::CreateFolderTree(ProgramFolder() + u"data\\ravuzuz"));
  ASSERT_TRUE(os::WriteFileAtomically(ProgramFolder() + u"data\\ravuzuz\\usercheckupdatelist.dat",
                                      "\xEF\xBB\xBF{ \"b\": 1, \"a\": [ 2 ] }"));
  // The text is parsed and written anew: the byte order mark and the spaces go, and the keys come
  // out sorted, "a" before "b".
  EXPECT_EQ(AutoUpdateListForPage(), u"{\"a\":[2],\"b\":1}");
}

}  // namespace
