// What several benchmarks set up alike: a site folder for the catalogue
// server (the demo catalogue and one large file), 1,000 uninstall entries in
// the prefix, and the figures of a series of runs.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/PvJsonEx.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/shell_link.h"
#include "platform/os/text.h"

namespace bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// One line per run that bench/run.sh gathers into its table:
//   figure <name> <ours> <yardstick or 0> <unit>
inline void PrintRun(const std::string& name, double ours, double yardstick, const std::string& unit) {
  std::printf("figure %s %.6f %.6f %s\n", name.c_str(), ours, yardstick, unit.c_str());
  std::fflush(stdout);
}

// A site folder: the demo catalogue's folders linked in, and "big.zip" of
// `size_mb` megabytes (not compressible to nothing, not random either).
inline void MakeSite(const std::filesystem::path& site, long size_mb) {
  namespace fs = std::filesystem;
  fs::create_directories(site);
  for (const auto& entry : fs::directory_iterator(OM_SOURCE_DIR "/demo"))
    fs::create_symlink(entry.path(), site / entry.path().filename());
  std::FILE* file = std::fopen((site / "big.zip").c_str(), "wb");
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7) % 251);
  for (long i = 0; i < size_mb; ++i) std::fwrite(block.data(), 1, block.size(), file);
  std::fclose(file);
}

inline void SetText(HKEY key, const char16_t* name, const std::u16string& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

inline void AddUninstallEntry(const std::u16string& subkey, const std::u16string& name, const std::u16string& version,
                              const std::u16string& location) {
  HKEY key = nullptr;
  std::u16string path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + subkey;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  SetText(key, u"DisplayName", name);
  SetText(key, u"DisplayVersion", version);
  SetText(key, u"UninstallString", location + u"\\uninst.exe");
  SetText(key, u"InstallLocation", location);
  SetText(key, u"DisplayIcon", location + u"\\app.ico");
  RegCloseKey(key);
}

// `entries` uninstall entries in the current prefix: the demo catalogue's
// programs at their older versions, with their main files, and made-up
// others; one Start Menu link.
inline void AddUninstallEntries(int entries) {
  PvJsonEx::Document catalogue;
  catalogue.LoadUtf8File(os::WindowsPath(OM_SOURCE_DIR "/demo/catalogue/softwares.json"));
  int demo = 0;
  os::RegistryBatch batch;
  PvJsonEx::Handle softwares = catalogue[u"softwares"];
  for (unsigned i = 0; i < softwares.Size(); ++i, ++demo) {
    PvJsonEx::Handle s = softwares[i];
    std::u16string folder = std::u16string(u"C:\\Program Files (x86)\\") + s[u"installFolder"].GetString();
    AddUninstallEntry(s[u"uninstallKey"].GetString(), s[u"displayName"].GetString(),
                      s[u"demoInstalledVersion"].GetString(), folder);
    os::CreateFolderTree(folder + u"\\bin");
    os::WriteFileAtomically(folder + u"\\bin\\" + s[u"mainFilename"].GetString(), "MZ");
  }
  for (int i = demo; i < entries; ++i) {
    std::u16string n = os::Utf8ToUtf16(fmt::format("{:04}", i));
    AddUninstallEntry(u"Other" + n, u"Other program " + n, u"1.0." + n, u"C:\\Other\\" + n);
  }
  batch.Commit();
  os::WriteShellLink(u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Demo\\Demo.lnk",
                     u"C:\\Program Files\\Demo\\demo.exe");
}

}  // namespace bench
