/*
 * Checks how CInstallRavuZuz::FindMainFiles fills in a program's "filePath". Each test lays out
 * files, folders or shell links in the temporary prefix, and FilePathOf wraps one program in a
 * reply, hands over its text and reads the path back from the same text. The order of the rules
 * shows in which of several possible files is chosen. What a pass reported is read from the
 * records of the catalogue server, which outlives a single test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "cef/installed/folder_search.h"
#include "cef/installed/install_ravuzuz.h"
#include "foundation/PvJsonEx.h"
#include "foundation/jsoncppRead.h"
#include "tests/cef/installed/installed_fixture.h"

namespace {

using namespace installedtest;

class MainFilesTest : public InstalledWorld {
 protected:
  // One catalogue entry through the finder; its "filePath".
  std::string FilePathOf(const std::u16string& main_file, const std::u16string& location,
                         const std::u16string& icon = u"") {
    PvJsonEx::Document reply;
    PvJsonEx::Handle entry = reply[u"softList"][0u];
    entry[u"softid"].SetInt(77);
    entry[u"name"].SetString(u"Test Program");
    entry[u"mainFilename"].SetString(main_file);
    entry[u"installLocation"].SetString(location);
    entry[u"displayIcon"].SetString(icon);
    std::u16string text = reply.Serialize();
    CInstallRavuZuz::GetInstance()->FindMainFiles(text);
    // FindMainFiles rewrites the text in place, so the answer is parsed from the same string. A
    // missing "filePath" reads as empty text here, just like one that was set to nothing.
    Json::Value value;
    EXPECT_TRUE(ReadJsoncpp(Utf8(text), value)) << Utf8(text);
    return value["softList"][0]["filePath"].asString();
  }

  // The path must be one that os::HostPath can translate, since its result is dereferenced at
  // once.
  std::string Host(const std::u16string& windows_path) { return *os::HostPath(windows_path); }

  Json::Value LastReport() {
    Json::Value record;
    // Each match overwrites the one before, so the newest report wins over those of earlier tests.
    // Without a match the record stays null.
    for (const std::string& line : server_.RecordLines()) {
      Json::Value value;
      if (ReadJsoncpp(line, value) && value["service"].asString() == "reportTarnSoftError") record = value;
    }
    return record;
  }
};

TEST_F(MainFilesTest, RegistryRulesInTheirOrder) {
  WriteFile(u"C:\\App\\app.exe");
  WriteFile(u"C:\\Other\\bin\\app.exe");
  struct Case {
    std::u16string main_file, location, icon;
    std::string file_path;
  };
  // Both files exist in every case, so the result tells which rule won. In the fifth row the
  // install folder and the icon's folder C:\Other\bin both hold app.exe, and the install folder's
  // copy is taken.
  const Case cases[] = {
      {u"app.exe", u"", u"C:\\App\\app.exe,0", R"(C:\App\app.exe)"},        // icon
      {u"app.exe", u"", u"app.exe", ""},                                    // only the name: no icon rule
      {u"app.exe", u"C:\\Other", u"C:\\Gone\\app.exe,0", ""},               // icon rule's file missing: links next
      {u"app.exe", u"C:\\Other", u"", R"(C:\Other\bin\app.exe)"},           // inside the install folder
      {u"app.exe", u"C:\\App", u"C:\\Other\\bin\\x.ico", R"(C:\App\app.exe)"},  // install folder directly
      {u"app.exe", u"", u"C:\\App\\x.ico", R"(C:\App\app.exe)"},             // the icon's folder
      {u"App.exe", u"C:\\Other", u"", ""},                                   // found names compare with their case
      {u"..\\App\\app.exe", u"C:\\Other", u"", ""},                          // a path is no file name
      {u"bin\\app.exe", u"C:\\Other", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.main_file + u" | " + c.location + u" | " + c.icon));
    EXPECT_EQ(FilePathOf(c.main_file, c.location, c.icon), c.file_path);
  }
}

TEST_F(MainFilesTest, FolderLoopsAndDriveRootsEndTheSearch) {
  WriteFile(u"C:\\Loop\\a\\readme.txt");
  // C:\Loop\a\back leads to C:\Loop again, so a search that followed links would go round through
  // a\back\a\back.
  std::filesystem::create_directory_symlink(Host(u"C:\\Loop"), Host(u"C:\\Loop\\a") + "/back");
  WriteFile(u"C:\\Deep\\1\\2\\3\\tool.exe");

  // One clock covers the four searches below, which share the limit checked at the end.
  auto started = std::chrono::steady_clock::now();
  std::u16string found;
  EXPECT_FALSE(FindFileInFolder(u"C:\\Loop", u"tool.exe", found));
  EXPECT_EQ(FilePathOf(u"tool.exe", u"C:\\Loop"), "");
  // The whole drive is searched, once, without entering links.
  EXPECT_EQ(FilePathOf(u"tool.exe", u"C:\\"), R"(C:\Deep\1\2\3\tool.exe)");
  EXPECT_EQ(FilePathOf(u"absent.exe", u"C:\\"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(MainFilesTest, LinksAreSearchedWhereTheRegistryGivesNothing) {
  WriteFile(u"C:\\Program Files\\Test\\test.exe");
  // The user's Start Menu, the second link root.
  char16_t startup[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, startup, CSIDL_ALTSTARTUP, TRUE));
  std::u16string start_menu(startup);
  // Cuts "...\Start Menu\Programs\Startup" back to "...\Start Menu". The text has to be there, as
  // erase throws when find returns npos.
  start_menu.erase(start_menu.find(u"\\Programs\\Startup"));
  ASSERT_TRUE(os::WriteShellLink(start_menu + u"\\Programs\\Test\\Test Program.lnk", u"C:\\Program Files\\Test\\test.exe"));
  // The folder does not exist and no icon is given, so the link has to supply the path. Its file
  // name matches the program name that FilePathOf sets.
  EXPECT_EQ(FilePathOf(u"test.exe", u"C:\\Nowhere"), R"(C:\Program Files\Test\test.exe)");
  EXPECT_EQ(LastReport()["body"].asString(), "");  // a pass that placed everything still reports, empty
  EXPECT_FALSE(LastReport().isMember("report"));
}

TEST_F(MainFilesTest, TextThatIsNoReplyStaysAsItIs) {
  // The loop variable is a copy because FindMainFiles takes its text by reference and may change
  // it.
  for (std::u16string text : {std::u16string(), std::u16string(u"{broken")}) {
    std::u16string before = text;
    CInstallRavuZuz::GetInstance()->FindMainFiles(text);
    EXPECT_EQ(text, before);
  }
}

}  // namespace
