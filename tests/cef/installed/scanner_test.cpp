#include "cef/installed/install_ravuzuz.h"

#include <gtest/gtest.h>

#include <atomic>

#include "foundation/jsoncppRead.h"
#include "tests/cef/installed/installed_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/free_port.h"
#include "tests/support/wait_until.h"

namespace {

using namespace installedtest;

class ScannerTest : public InstalledWorld {
 protected:
  void SetUp() override {
    // The world comes first, so the scanner is reset with the folders and the catalogue address of
    // this test already in place.
    InstalledWorld::SetUp();
    scanner_->ResetForTesting();
  }
  void TearDown() override {
    // The reverse order of SetUp: the scanner is reset while the program folder and the setting
    // overrides still stand.
    scanner_->ResetForTesting();
    InstalledWorld::TearDown();
  }

  std::vector<std::string> DisplayNames() {
    InstalledSoftRecordList list;
    // Reads the registry without asking the catalogue, so the names come in the order the keys are
    // walked.
    scanner_->ReadUninstallKeys(list);
    std::vector<std::string> names;
    for (const InstalledSoftRecord& record : list) names.push_back(Utf8(record.display_name));
    return names;
  }

  Json::Value Result() {
    Json::Value value;
    EXPECT_TRUE(ReadJsoncpp(Utf8(scanner_->GetScanResult()), value));
    return value;
  }

  // The reports of programs without a main file the server received.
  std::vector<Json::Value> Reports() {
    // The list includes reports from earlier tests on the shared server, so callers compare
    // against a count taken beforehand.
    std::vector<Json::Value> out;
    for (const std::string& line : server_.RecordLines()) {
      Json::Value record;
      if (ReadJsoncpp(line, record) && record["service"].asString() == "reportTarnSoftError") out.push_back(record);
    }
    return out;
  }

  CInstallRavuZuz* scanner_ = CInstallRavuZuz::GetInstance();
};

TEST_F(ScannerTest, OnlyProgramsOfTheirOwnAreListed) {
  const Values base = {{u"UninstallString", u"uninst.exe"}};
  auto with = [&](Values extra) {
    // insert leaves keys that are already present alone, so a value given by the case would win
    // over the base.
    extra.insert(base.begin(), base.end());
    return extra;
  };
  // The subkeys are lettered in registry order, so the expected list can be read off from top to
  // bottom.
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"A", with({{u"DisplayName", u"Plain"}}));
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"B", with({{u"DisplayName", u"Component"}, {u"SystemComponent", u"dword:1"}}));
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"C", with({{u"DisplayName", u"Child"}, {u"ParentKeyName", u"A"}}));
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"D", with({{u"DisplayName", u"Child2"}, {u"ParentDisplayName", u"Plain"}}));
  // The release type is compared with its case: "Hotfix" drops E, while "hotfix" leaves F in the
  // list.
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"E", with({{u"DisplayName", u"Fix"}, {u"ReleaseType", u"Hotfix"}}));
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"F", with({{u"DisplayName", u"Lower fix"}, {u"ReleaseType", u"hotfix"}}));
  // G has no UninstallString but is listed because WindowsInstaller is 1. H has neither and is
  // dropped.
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"G", {{u"DisplayName", u"Installer product"}, {u"WindowsInstaller", u"dword:1"}});
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"H", {{u"DisplayName", u"Nothing to uninstall"}});
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"I", base);  // no display name
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"J", with({{u"DisplayName", u"Not a component"}, {u"SystemComponent", u"dword:0"}}));
  AddUninstallEntry(HKEY_CURRENT_USER, u"K", with({{u"DisplayName", u"User program"}}));
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"L", with({{u"DisplayName", u"64-bit program"}}), true);
  // 32-bit view of the machine, the user, then the 64-bit view.
  const std::vector<std::string> expected = {"Plain", "Lower fix", "Installer product", "Not a component",
                                             "User program", "64-bit program"};
  EXPECT_EQ(DisplayNames(), expected);

  InstalledSoftRecordList list;
  // A single root and view gives just K, and its key path starts with the written-out name of the
  // root.
  scanner_->ScanUninstallKey(HKEY_CURRENT_USER, false, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].key_path, u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\K");

  // Keys the program may only read are listed all the same.
  os::OverrideSetting("registry_hklm_readonly", "1");
  EXPECT_EQ(DisplayNames(), expected);
  // TearDown does not clear this setting, so it is taken back here, before a later test needs to
  // write machine keys.
  os::OverrideSetting("registry_hklm_readonly", std::nullopt);
}

TEST_F(ScannerTest, ScanMatchesTheDemoProgramsAndFindsTheirMainFiles) {
  InstallDemoPrograms();
  // The server is shared by the whole test program, so only the growth in reports says something
  // about this scan.
  std::size_t reports_before = Reports().size();
  scanner_->Scan();

  Json::Value result = Result();
  struct Expected {
    int softid;
    std::string file_path;
  };
  // Subkeys in registry order, the user's after the machine's, the 64-bit view last.
  const Expected expected[] = {
      {1004, R"(C:\Program Files (x86)\Cloud Notes\bin\cloudnotes.exe)"},
      {1005, R"(C:\Program Files\Harbor Player\harbor.exe)"},  // the link's " (x86)" dropped
      {1001, R"(C:\Program Files (x86)\Lumen Text Editor\lumentext.exe)"},
      {1003, R"(C:\Program Files (x86)\Pixel Painter\pixelpaint.exe)"},
      {1002, R"(C:\Program Files (x86)\Swift Archive\swiftarc.exe)"},
      {1008, ""},  // its desktop link names a program that is gone
      {1010, ""},
  };
  ASSERT_EQ(result["softList"].size(), std::size(expected)) << Utf8(scanner_->GetScanResult());
  // The position matters as well as the content: results follow the order in which the registry
  // was read.
  for (Json::ArrayIndex i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result["softList"][i]["softid"].asInt(), expected[i].softid);
    EXPECT_EQ(result["softList"][i]["filePath"].asString(), expected[i].file_path);
  }
  // Every out-of-date program counts: all but Pixel Painter.
  EXPECT_EQ(scanner_->GetUpdateCount(), 6);

  std::vector<Json::Value> reports = Reports();
  // One scan sends one report. It names 1010 alone, although 1008 has no path either: that program
  // still had a link, only its target is gone.
  ASSERT_EQ(reports.size(), reports_before + 1);
  ASSERT_EQ(reports.back()["report"]["report"].size(), 1u);
  EXPECT_EQ(reports.back()["report"]["report"][0]["softId"].asInt(), 1010);
  EXPECT_EQ(reports.back()["report"]["report"][0]["msg"].asString(), "no main file");

  // The reply before the main-file search is kept in the program folder.
  std::string cache;
  EXPECT_TRUE(os::ReadWholeFile(ProgramFolder() + u"data\\ravuzuz\\localCache.dat", cache));
  EXPECT_NE(cache.find("Lumen Text Editor"), std::string::npos);
  EXPECT_EQ(cache.find("filePath"), std::string::npos);

  std::u16string path;
  // The return value says whether the program is in the result, not whether a file was found. 1010
  // is listed without a file and gives true with an empty path; 1009 is not listed and gives
  // false.
  EXPECT_TRUE(scanner_->GetInstalledFilePath(1001, path));
  EXPECT_EQ(Utf8(path), expected[2].file_path);
  EXPECT_TRUE(scanner_->GetInstalledFilePath(1010, path));
  EXPECT_EQ(path, u"");
  EXPECT_FALSE(scanner_->GetInstalledFilePath(1009, path));
}

TEST_F(ScannerTest, RescanFindsAProgramJustInstalled) {
  // Nothing is installed yet, so the path is empty. The second call has to read the registry again
  // to see the new entry.
  EXPECT_EQ(scanner_->RescanAndGetFilePath(1001), u"");
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"LumenText",
                    {{u"DisplayName", u"Lumen Text Editor"}, {u"DisplayVersion", u"3.2.1"},
                     {u"UninstallString", u"uninst.exe"}, {u"InstallLocation", u"C:\\Apps\\Lumen"}});
  WriteFile(u"C:\\Apps\\Lumen\\lumentext.exe");
  EXPECT_EQ(scanner_->RescanAndGetFilePath(1001), u"C:\\Apps\\Lumen\\lumentext.exe");
  EXPECT_EQ(scanner_->GetUpdateCount(), 0);  // installed at the catalogue's version
}

TEST_F(ScannerTest, AFailingCatalogueKeepsTheLastGoodResult) {
  // The first scan of a run that fails leaves no result at all.
  InstallDemoPrograms();
  // Only the catalogue address moves; the other service settings stay with the shared server.
  PointCatalogueAt(testsupport::RefusedOrigin());
  scanner_->Scan();
  EXPECT_EQ(scanner_->GetScanResult(), u"");

  PointCatalogueAt(server_.base_url());
  scanner_->Scan();
  // Keeps a copy to compare with after each failure below.
  const std::u16string good = scanner_->GetScanResult();
  ASSERT_NE(good, u"");
  ASSERT_EQ(scanner_->GetUpdateCount(), 6);

  // A server that answers garbage, or fails after the first batch.
  std::atomic<int> requests{0};
  testsupport::TempDir site, certificates;
  // The handlers use the counter and the folders by reference, so the server is declared after
  // them and is destroyed first.
  testsupport::HttpsServer bad(site.path(), certificates.path(), [&](httplib::SSLServer& server) {
    server.Post("/garbage/vantleDown/GetSoftInfo.jhtml", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html>busy</html>", "text/html");
    });
    server.Post("/partial/vantleDown/GetSoftInfo.jhtml", [&](const httplib::Request&, httplib::Response& response) {
      // The first batch gets a valid empty list and the next one a 500, so a scan that stored
      // batches as they came would lose the good result.
      if (requests++ == 0) {
        response.set_content(R"({"softList":[]})", "application/json");
      } else {
        response.status = 500;
      }
    });
  });
  for (int i = 0; i < 40; ++i)  // two batches
    AddUninstallEntry(HKEY_LOCAL_MACHINE, u"Extra" + os::Utf8ToUtf16(std::to_string(i)),
                      {{u"DisplayName", u"Extra " + os::Utf8ToUtf16(std::to_string(i))},
                       {u"UninstallString", u"x.exe"}});
  // The empty path stands for an origin that refuses the connection; the other two select a
  // handler of the server above.
  for (const char* path : {"", "/garbage", "/partial"}) {
    SCOPED_TRACE(path);
    if (*path) {
      // This server has a certificate of its own, which must be passed along because the default
      // is the shared server's.
      PointCatalogueAt(bad.Url("127.0.0.1", path), bad.cert_path());
    } else {
      PointCatalogueAt(testsupport::RefusedOrigin());
    }
    scanner_->Scan();
    EXPECT_EQ(scanner_->GetScanResult(), good);
    EXPECT_EQ(scanner_->GetUpdateCount(), 6);
  }
  // One request for each batch to /partial: the failed second batch was not asked for again.
  EXPECT_EQ(requests.load(), 2);
}

// A test world removes its program folder once the scanner is stopped: a
// scan that went on would write localCache.dat there and make it again.
TEST_F(ScannerTest, AStopEndsTheScanUnderWayWithNothingWrittenAndAStartAfterItScansAgain) {
  InstallDemoPrograms();
  const std::u16string cache_file = ProgramFolder() + u"data\\ravuzuz\\localCache.dat";
  // The handler sets the first flag when the request arrives, and the test sets the second to
  // release the reply.
  std::atomic<bool> asked{false}, let_go{false};
  testsupport::TempDir site, certificates;
  testsupport::HttpsServer held(site.path(), certificates.path(), [&](httplib::SSLServer& server) {
    // A good reply, once the test lets go or after 10 s (within the web
    // API's timeout): a scan that the stop did not cut would store it.
    server.Post("/held/vantleDown/GetSoftInfo.jhtml", [&](const httplib::Request&, httplib::Response& response) {
      asked = true;
      testsupport::WaitUntil([&] { return let_go.load(); }, std::chrono::seconds(10));
      response.set_content(R"({"softList":[]})", "application/json");
    });
  });
  PointCatalogueAt(held.Url("127.0.0.1", "/held"), held.cert_path());

  scanner_->Start();
  // Stopping any earlier could hit a scan that has not yet reached the catalogue, and the test
  // would prove nothing about a request under way.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return asked.load(); }));
  // The reply is still held at this point. Stop may take 30 s and the handler lets go after 10 s,
  // so a Stop that merely waited would also return true, but the reply would then be stored and
  // the checks below would fail.
  EXPECT_TRUE(scanner_->Stop(30000)) << "the worker was abandoned while its scan ran on";
  let_go = true;
  std::string text;
  EXPECT_FALSE(os::ReadWholeFile(cache_file, text)) << text;
  EXPECT_EQ(scanner_->GetScanResult(), u"");

  PointCatalogueAt(server_.base_url());
  scanner_->Start();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !scanner_->GetScanResult().empty(); }));
  // There is no wait between the two checks, so the cache has to be on disk by the time a result
  // can be read.
  EXPECT_TRUE(os::ReadWholeFile(cache_file, text));
  EXPECT_TRUE(scanner_->Stop(30000));
}

TEST_F(ScannerTest, InstalledByNameComparesTheStartsOfNames) {
  InstallDemoPrograms();
  std::u16string json =
      uR"({"newData":[{"name":"Lumen Text"},{"name":"Lumen Text Editor Pro","id":7},{"name":"lumen text editor"},)"
      uR"({"name":""},{"id":8},{"name":"Quick PDF Reader"}],"other":true})";
  // No scan is run first. A name counts when either text begins with the other: "Lumen Text"
  // starts the installed "Lumen Text Editor", which in turn starts "Lumen Text Editor Pro". Case
  // matters, and an empty or absent name gives 0.
  EXPECT_TRUE(scanner_->CheckInstalledByName(json));
  EXPECT_EQ(json,
            uR"({"newData":[{"installed":1,"name":"Lumen Text"},{"id":7,"installed":1,"name":"Lumen Text Editor Pro"},)"
            uR"({"installed":0,"name":"lumen text editor"},{"installed":0,"name":""},{"id":8,"installed":0},)"
            uR"({"installed":0,"name":"Quick PDF Reader"}],"other":true})");
  for (std::u16string unchanged : {std::u16string(), std::u16string(u"not json")}) {
    std::u16string text = unchanged;
    // False means the text could not be used, and it is then left as it was.
    EXPECT_FALSE(scanner_->CheckInstalledByName(text));
    EXPECT_EQ(text, unchanged);
  }
}

TEST_F(ScannerTest, PictureSizesComeFromTheHeaders) {
  // A PNG header holds its sizes with the high byte first: 00 00 01 2c is 256 + 44 = 300 wide, and
  // 00 00 00 c8 is 200 high.
  static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x2c\0\0\0\xc8\x08\x06\0\0\0";
  // The length is given because the header contains zero bytes, at which a plain C string would
  // end. The 1 taken off is the literal's own terminator.
  std::string png(kPng, sizeof kPng - 1);
  WriteFile(u"C:\\pictures\\a.png", png);
  ImageSize size = ReadImageSize(u"C:\\pictures\\a.png");
  EXPECT_EQ(size.width, 300);
  EXPECT_EQ(size.height, 200);
  // GIF sizes have the low byte first. The screen size at the front is 16 by 16, but the image
  // block after 2c says 40 01 and f0 00, which is 320 by 240, and that is the size expected.
  std::string gif = std::string("GIF89a\x10\0\x10\0\0\0\0", 13) + std::string("\0\x2c\0\0\0\0\x40\x01\xf0\0", 10);
  WriteFile(u"C:\\pictures\\b.gif", gif);
  size = ReadImageSize(u"C:\\pictures\\b.gif");
  EXPECT_EQ(size.width, 320);
  EXPECT_EQ(size.height, 240);
  size = ReadImageSize(u"C:\\pictures\\b.GIF");  // endings count in lower case only
  EXPECT_EQ(size.width, 0);
  size = ReadImageSize(u"C:\\pictures\\missing.png");
  EXPECT_EQ(size.height, 0);
}

}  // namespace
