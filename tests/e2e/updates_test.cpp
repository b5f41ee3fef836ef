// The update badge of the running program: demo programs at older versions
// in the program's prefix, the local catalogue server, the program started
// on the upgrade tab. The badge and "updatelist.dat" leave out the exempt
// program and the programs the user ignores.
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "foundation/jsoncppRead.h"
#include "platform/os/files.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/e2e/program_run.h"
#include "tests/support/catalogue_server.h"

namespace {

void AddProgram(const std::u16string& key, const std::u16string& name, const std::u16string& version) {
  HKEY entry = nullptr;
  std::u16string path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr),
            ERROR_SUCCESS);
  for (auto [value, text] : {std::pair<const char16_t*, std::u16string>{u"DisplayName", name},
                             {u"DisplayVersion", version},
                             {u"UninstallString", u"C:\\Apps\\" + key + u"\\uninst.exe"}})
    RegSetValueExW(entry, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(entry);
}

class UpdateBadgeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    os::OverrideSetting("prefix", world_.file("prefix"));
    AddProgram(u"LumenText", u"Lumen Text Editor", u"3.2.0");    // 1001, 3.2.1 in the catalogue
    AddProgram(u"SwiftArchive", u"Swift Archive", u"5.9.2");     // 1002
    AddProgram(u"CloudNotes", u"Cloud Notes", u"7.5.0");         // 1004
    AddProgram(u"HarborPlayer", u"Harbor Player", u"11.8.1");    // 1005
    AddProgram(u"PhotoAlbum", u"Photo Album Pro", u"6.0.0");     // 1012, exempt ("sjhl.json")
    AddProgram(u"PixelPainter", u"Pixel Painter", u"2.4.0");     // 1003, current
  }
  void TearDown() override { os::OverrideSetting("prefix", std::nullopt); }

  std::vector<std::string> Environment() const {
    return {"ORLENMARK_ENGINE_TRUSTED_CERTIFICATE=" + server_.data_dir() + "/server.pem",
            "ORLENMARK_ENGINE_TRUSTED_HOSTS=127.0.0.1", "ORLENMARK_CATALOGUE_ORIGINS=" + server_.base_url()};
  }
  std::string DataFile(const std::string& name) const { return world_.program() + "/data/ravuzuz/" + name; }
  std::vector<int> StoredUpdates() const {
    std::string text = e2e::ReadAll(DataFile("updatelist.dat"));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = text.substr(3);
    Json::Value list;
    std::vector<int> ids;
    if (ReadJsoncpp(text, list))
      for (const Json::Value& entry : list["softList"]) ids.push_back(entry["softid"].asInt());
    return ids;
  }

  e2e::World world_;
  // The server writes the world's ini: the program's catalogue is this server.
  testsupport::CatalogueServer server_{{"--ini", world_.program() + "/Orlenmark.ini"}};
};

TEST_F(UpdateBadgeRun, TheBadgeCountsTheOutOfDateProgramsButNotTheExemptOne) {
  e2e::ProgramRun run(world_, {"-page=update"}, std::nullopt, Environment());
  ASSERT_TRUE(run.WaitForLog("main window: update badge 4")) << run.Log();
  EXPECT_EQ(StoredUpdates(), (std::vector<int>{1004, 1005, 1001, 1002}));
}

TEST_F(UpdateBadgeRun, AnIgnoredUpdateIsNotCountedAtTheNextStart) {
  std::filesystem::create_directories(world_.program() + "/data/ravuzuz");
  std::ofstream(DataFile("userignorelist.dat"))
      << "\xEF\xBB\xBF" << R"({"softList":[{"allver":0,"softid":"1005","version":"12.0.0"}]})";
  e2e::ProgramRun run(world_, {"-page=update"}, std::nullopt, Environment());
  ASSERT_TRUE(run.WaitForLog("main window: update badge 3")) << run.Log();
  EXPECT_EQ(StoredUpdates(), (std::vector<int>{1004, 1001, 1002}));
  EXPECT_EQ(run.Log().find("main window: update badge 4"), std::string::npos);
}

}  // namespace
