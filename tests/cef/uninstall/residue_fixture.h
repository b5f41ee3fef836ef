// A temporary prefix with real leftover files, links and registry entries,
// for the residue scan and clean tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cef/uninstall/residue_library.h"
#include "platform/os/environment.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/prefix.h"
#include "tests/support/temp_dir.h"

namespace uninstalltest {

namespace fs = std::filesystem;

inline std::u16string EnvironmentValue(const char16_t* name) {
  char16_t buffer[1024] = {};
  DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
  return std::u16string(buffer, length);
}

inline std::string Host(const std::u16string& windows_path) { return os::HostPath(windows_path).value(); }

inline void WriteFile(const std::string& host, const std::string& text = "x") {
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host) << text;
}

inline void SetString(HKEY root, const std::u16string& key_path, const char16_t* name, const std::u16string& value,
                      REGSAM view = 0, DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string data = value + u'\0';
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size() * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void SetNumber(HKEY root, const std::u16string& key_path, const char16_t* name, DWORD value, REGSAM view = 0) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
  RegCloseKey(key);
}

// One program rule of a library: `dirs` are <dir> elements, `install` an
// install check (empty: none).
inline std::string Soft(int id, const std::string& dirs, const std::string& install = "") {
  return "<item soft=\"" + std::to_string(id) + "\" id=\"" + std::to_string(id) +
         "\"><uninstall_residual_rule><install>" + install + "</install><os name=\"\"><execute>" + dirs +
         "</execute></os></uninstall_residual_rule></item>";
}
inline std::string Dir(const std::string& path, const std::string& wildcard, int recursion, int del_folder,
                       int depth = 0) {
  return "<dir recursion=\"" + std::to_string(recursion) + "\" depth=\"" + std::to_string(depth) +
         "\" delFolder=\"" + std::to_string(del_folder) + "\" wildcard=\"" + wildcard + "\" path=\"" + path + "\"/>";
}

// A prefix, a program folder with its residue library, and the user's
// application-data folder.
class ResidueWorld : public ::testing::Test {
 protected:
  ResidueWorld() {
    os::OverrideSetting("program_dir", program_.path());
    appdata_ = EnvironmentValue(u"APPDATA");
    appdata_host_ = Host(appdata_);
    fs::create_directories(appdata_host_);
  }
  ~ResidueWorld() override { os::OverrideSetting("program_dir", std::nullopt); }

  // Writes the library beside the program from the rule items of group 12.
  // `softs` is the <softs> content, `names` the <softlist> content.
  void WriteLibrary(const std::string& names, const std::string& softs) {
    const std::string xml = "<lib><groupdes><item gid=\"12\"><softlist>" + names +
                            "</softlist></item></groupdes><softs>" + softs + "</softs></lib>";
    fs::create_directories(program_ / "data/trashclean");
    const std::string packed = PackDatLib(xml, 0x33);
    std::ofstream(program_ / "data/trashclean/trashcfg.dat", std::ios::binary).write(packed.data(), packed.size());
  }

  testsupport::TempPrefix prefix_;
  testsupport::TempDir program_;
  testsupport::TempDir outside_;  // a folder outside the prefix that nothing may touch
  std::u16string appdata_;
  std::string appdata_host_;
};

}  // namespace uninstalltest
