// The world of the installed-software tests: a temporary prefix (C:\) with
// its registry store, a program folder of its own for the data files, the
// local catalogue server as the catalogue, and helpers that install demo
// programs the way their installers would.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cef/installed/avoid_update_config.h"
#include "cef/installed/ignore_update_config.h"
#include "foundation/serverApi.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/shell_folders.h"
#include "platform/os/shell_link.h"
#include "platform/os/text.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/prefix.h"
#include "tests/support/temp_dir.h"

namespace installedtest {

inline constexpr char16_t kUninstall[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

using Values = std::map<std::u16string, std::u16string>;

// One uninstall entry; numbers are given as "dword:N".
inline void AddUninstallEntry(HKEY root, const std::u16string& subkey, const Values& values, bool view64 = false) {
  HKEY key = nullptr;
  REGSAM access = KEY_ALL_ACCESS | (view64 ? KEY_WOW64_64KEY : 0u);
  ASSERT_EQ(RegCreateKeyExW(root, (kUninstall + subkey).c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : values) {
    if (value.rfind(u"dword:", 0) == 0) {
      DWORD number = static_cast<DWORD>(std::stoul(os::Utf16ToUtf8(value.substr(6))));
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    } else {
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    }
  }
  RegCloseKey(key);
}

inline void WriteFile(const std::u16string& windows_path, const std::string& bytes = "MZ demo program") {
  std::u16string folder = windows_path.substr(0, windows_path.rfind(u'\\'));
  ASSERT_TRUE(os::CreateFolderTree(folder));
  ASSERT_TRUE(os::WriteFileAtomically(windows_path, bytes));
}

inline std::u16string Desktop() {
  char16_t folder[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, folder, CSIDL_DESKTOP, TRUE);
  return folder;
}

// The demo programs as their installers leave them, each placed by another
// rule of the main-file finder.
inline constexpr char16_t kProgramFilesX86[] = u"C:\\Program Files (x86)\\";
inline void InstallDemoPrograms() {
  const std::u16string x86 = kProgramFilesX86;
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"LumenText",  // install folder
                    {{u"DisplayName", u"Lumen Text Editor"}, {u"DisplayVersion", u"3.2.0"},
                     {u"UninstallString", x86 + u"Lumen Text Editor\\uninst.exe"},
                     {u"InstallLocation", x86 + u"Lumen Text Editor"}});
  WriteFile(x86 + u"Lumen Text Editor\\lumentext.exe");
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"SwiftArchive",  // display icon
                    {{u"DisplayName", u"Swift Archive"}, {u"DisplayVersion", u"5.9.2"},
                     {u"UninstallString", u"uninst.exe"},
                     {u"DisplayIcon", u"\"" + x86 + u"Swift Archive\\swiftarc.exe\",0"}});
  WriteFile(x86 + u"Swift Archive\\swiftarc.exe");
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"CloudNotes",  // somewhere inside the install folder
                    {{u"DisplayName", u"Cloud Notes"}, {u"DisplayVersion", u"7.5.0"},
                     {u"UninstallString", u"uninst.exe"}, {u"InstallLocation", x86 + u"Cloud Notes"}});
  WriteFile(x86 + u"Cloud Notes\\bin\\cloudnotes.exe");
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"PixelPainter",  // the display icon's folder
                    {{u"DisplayName", u"Pixel Painter"}, {u"DisplayVersion", u"2.4.0"},
                     {u"UninstallString", u"uninst.exe"}, {u"DisplayIcon", x86 + u"Pixel Painter\\paint.ico"}});
  WriteFile(x86 + u"Pixel Painter\\pixelpaint.exe");
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"HarborPlayer",  // a Start Menu link by the catalogue name
                    {{u"DisplayName", u"Harbor Player"}, {u"DisplayVersion", u"11.8.1"},
                     {u"UninstallString", u"uninst.exe"}});
  WriteFile(u"C:\\Program Files\\Harbor Player\\harbor.exe");
  ASSERT_TRUE(os::WriteShellLink(u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\港湾影音\\港湾影音.lnk",
                                 u"C:\\Program Files (x86)\\Harbor Player\\harbor.exe"));
  AddUninstallEntry(HKEY_CURRENT_USER, u"NetMeter",  // a desktop link whose program is gone
                    {{u"DisplayName", u"Net Meter"}, {u"DisplayVersion", u"1.2.0"},
                     {u"UninstallString", u"uninst.exe"}});
  ASSERT_TRUE(os::WriteShellLink(Desktop() + u"\\Net Meter.lnk", u"C:\\Program Files\\Net Meter\\netmeter.exe"));
  AddUninstallEntry(HKEY_LOCAL_MACHINE, u"EchoChat",  // nowhere to be found
                    {{u"DisplayName", u"Echo Chat"}, {u"DisplayVersion", u"3.0.0"},
                     {u"UninstallString", u"uninst.exe"}}, true);
}

inline std::string Utf8(const std::u16string& text) { return os::Utf16ToUtf8(text); }

class InstalledWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << "the catalogue server did not start";
    os::OverrideSetting("program_dir", program_.path());
    // The scan-done broadcast stays among this test's windows.
    os::OverrideSetting("runtime_dir", runtime_.path());
    PointCatalogueAt(server_.base_url());
    CIgnoreUpdateConfig::GetInstance()->ResetForTesting();
    CAvoidUpdateConfigMgr::GetInstance()->ResetForTesting();
  }
  void TearDown() override {
    CIgnoreUpdateConfig::GetInstance()->ResetForTesting();
    CAvoidUpdateConfigMgr::GetInstance()->ResetForTesting();
    os::OverrideSetting("program_dir", std::nullopt);
    os::OverrideSetting("runtime_dir", std::nullopt);
  }

  void PointCatalogueAt(const std::string& base, std::string ca_file = {}) {
    if (ca_file.empty()) ca_file = server_.ca_file();
    CServerApi& api = CServerApi::Get();
    api.SetServices({server_.base_url(), os::Utf16ToAnsi(os::WindowsPath(ca_file)), server_.public_key_pem(), base});
    api.uuid = "AAAAAAAAAAAAAAAA";
  }

  // The program folder as the program sees it, with its trailing '\'.
  std::u16string ProgramFolder() const { return os::WindowsPath(program_.path()) + u"\\"; }

  testsupport::TempPrefix prefix_;
  testsupport::TempDir program_;
  testsupport::TempDir runtime_;
  // One server for the whole test program, started when first needed.
  static testsupport::CatalogueServer& Server() {
    static testsupport::CatalogueServer server;
    return server;
  }
  testsupport::CatalogueServer& server_ = Server();
};

}  // namespace installedtest
