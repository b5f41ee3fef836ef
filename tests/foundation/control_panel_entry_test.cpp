#include "foundation/controlPanelEntry.h"

#include <gtest/gtest.h>

#include "foundation/settingsFile.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"

namespace {

const std::u16string kNameSpace =
    std::u16string(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\") +
    kControlPanelClassId;
const std::u16string kClass = std::u16string(u"CLSID\\") + kControlPanelClassId;
constexpr char16_t kProgram[] = u"C:\\Program Files (x86)\\Orlenmark\\Orlenmark.exe";

bool KeyExists(HKEY root, const std::u16string& path, REGSAM view = KEY_WOW64_32KEY) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A text value of a key in the 32-bit view, or "<missing>".
std::u16string Text(HKEY root, const std::u16string& path, const char16_t* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return u"<missing>";
  WCHAR buffer[512] = {};
  DWORD type = 0, bytes = sizeof(buffer) - sizeof(WCHAR);
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return u"<missing>";
  return buffer;
}

class ControlPanelEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SettingsFile::SetPath(settings_)); }
  void TearDown() override { os::OverrideSetting("registry_hklm_readonly", std::nullopt); }

  std::u16string InsertSetting() {
    WCHAR buffer[16] = {};
    GetPrivateProfileStringW(kSettingsSection, kSettingInsertControlPanel, u"<none>", buffer, 16, settings_.c_str());
    return buffer;
  }

  testsupport::TempPrefix prefix_;
  const std::u16string settings_ = u"C:\\Orlenmark\\data\\settingdata.ini";
};

TEST_F(ControlPanelEntryTest, AddWritesTheEntryWithAQuotedCommand) {
  ASSERT_TRUE(AddControlPanelEntry(kProgram, ControlPanelArguments(5)));
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kNameSpace), u"强力卸载");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClass), u"卸载软件");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClass, u"InfoTip"), u"强力卸载程序");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClass, u"System.ControlPanel.Category"), u"8");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClass + u"\\DefaultIcon"), kProgram);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClass + u"\\Shell\\Open"));
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClass + u"\\Shell\\Open\\command"),
            u"\"C:\\Program Files (x86)\\Orlenmark\\Orlenmark.exe\" -open_opction=1 -from=5 -page=uninstall");
  EXPECT_EQ(InsertSetting(), u"1");
  // The entry lives in the 32-bit view only.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace, KEY_WOW64_64KEY));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                            u"ControlPanel\\NameSpace\\" + std::u16string(kControlPanelClassId),
                        KEY_WOW64_64KEY));
}

TEST_F(ControlPanelEntryTest, RemoveSucceedsTwice) {
  ASSERT_TRUE(AddControlPanelEntry(kProgram, ControlPanelArguments(5)));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(RemoveControlPanelEntry());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass));
    EXPECT_EQ(InsertSetting(), u"0");
  }
  // The class's parent stays.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
}

TEST_F(ControlPanelEntryTest, AddWithoutMachineRightsChangesNothing) {
  ASSERT_TRUE(SettingsFile::WriteNumber(kSettingInsertControlPanel, 0));
  os::OverrideSetting("registry_hklm_readonly", "1");
  EXPECT_FALSE(AddControlPanelEntry(kProgram, ControlPanelArguments(5)));
  EXPECT_EQ(InsertSetting(), u"0");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass));

  // An entry made earlier stays as it was, and so does the setting.
  os::OverrideSetting("registry_hklm_readonly", std::nullopt);
  ASSERT_TRUE(AddControlPanelEntry(u"C:\\Old\\Orlenmark.exe", ControlPanelArguments(5)));
  os::OverrideSetting("registry_hklm_readonly", "1");
  EXPECT_FALSE(AddControlPanelEntry(kProgram, ControlPanelArguments(5)));
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClass + u"\\DefaultIcon"), u"C:\\Old\\Orlenmark.exe");
  EXPECT_EQ(InsertSetting(), u"1");
}

}  // namespace
