// The prefix's "MsiExec.exe", for the demo's Installer packages.
//   /I <package>  runs the package when it is a program this system can run
//                 (the demo's packages are scripts that register their product
//                 with the `reg` command) and ends with its exit code;
//   /X<code>      removes the product: the files and folders its package
//                 recorded ("InstalledPaths" of its Installer\Products entry,
//                 the entry whose "ProductName" is the product's display
//                 name), its uninstall key "<code>" under HKLM (both views)
//                 and HKCU, and that entry.
// Every start is recorded first.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "tools/stand-in-log/stand_in_log.h"

namespace {

constexpr DWORD kInstallFailure = 1603;
constexpr DWORD kUnknownProduct = 1605;
constexpr DWORD kInvalidCommandLine = 1639;
const char16_t* kUninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char16_t* kProducts = u"SOFTWARE\\Classes\\Installer\\Products";

std::u16string ReadString(HKEY key, const char16_t* name) {
  std::u16string value(2048, u'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(char16_t));
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  value.resize(bytes / sizeof(char16_t));
  if (auto nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
  return value;
}

// Deletes `name` below `parent_path` in one view; gives its display name.
bool DeleteUninstallKey(HKEY root, REGSAM view, const std::u16string& name, std::u16string& display_name) {
  HKEY parent = nullptr;
  if (RegOpenKeyExW(root, kUninstall, 0, KEY_ALL_ACCESS | view, &parent) != ERROR_SUCCESS) return false;
  HKEY product = nullptr;
  bool found = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | view, &product) == ERROR_SUCCESS;
  if (found) {
    if (display_name.empty()) display_name = ReadString(product, u"DisplayName");
    RegCloseKey(product);
    found = RegDeleteTreeW(parent, name.c_str()) == ERROR_SUCCESS;
  }
  RegCloseKey(parent);
  return found;
}

// The texts of a REG_MULTI_SZ value; none when it is missing or of another type.
std::vector<std::u16string> ReadStrings(HKEY key, const char16_t* name) {
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_MULTI_SZ) return {};
  std::u16string data(bytes / sizeof(char16_t) + 1, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) != ERROR_SUCCESS)
    return {};
  std::vector<std::u16string> texts;
  for (std::size_t start = 0; start < data.size();) {
    std::size_t end = data.find(u'\0', start);
    if (end == std::u16string::npos) end = data.size();
    if (end > start) texts.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

// Removes a file or folder the package installed. Only the prefix's own
// drive: a record naming the host's files (Z:) is not followed.
void RemoveInstalledPath(const std::u16string& path) {
  if (path.size() < 4 || (path[0] != u'C' && path[0] != u'c') || path[1] != u':' || path[2] != u'\\') {
    logkit::Warn("MsiExec.exe: {} is not the package's to remove", os::Utf16ToUtf8(path));
    return;
  }
  std::optional<std::string> host = os::HostPath(path);
  std::error_code error;
  if (host) std::filesystem::remove_all(*host, error);
  if (!host || error) logkit::Warn("MsiExec.exe: cannot remove {}", os::Utf16ToUtf8(path));
}

void DeleteProductEntries(HKEY root, const std::u16string& display_name) {
  HKEY products = nullptr;
  if (display_name.empty() || RegOpenKeyExW(root, kProducts, 0, KEY_ALL_ACCESS, &products) != ERROR_SUCCESS) return;
  std::vector<std::u16string> doomed;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(products, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY entry = nullptr;
    if (RegOpenKeyExW(products, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    if (ReadString(entry, u"ProductName") == display_name) {
      doomed.emplace_back(name, chars);
      for (const std::u16string& path : ReadStrings(entry, u"InstalledPaths")) RemoveInstalledPath(path);
    }
    RegCloseKey(entry);
  }
  for (const auto& name : doomed) RegDeleteTreeW(products, name.c_str());
  RegCloseKey(products);
}

int Remove(const std::u16string& code) {
  std::u16string display_name;
  bool found = DeleteUninstallKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, code, display_name);
  found = DeleteUninstallKey(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, code, display_name) || found;
  found = DeleteUninstallKey(HKEY_CURRENT_USER, 0, code, display_name) || found;
  if (!found) {
    logkit::Error("MsiExec.exe: no product {}", os::Utf16ToUtf8(code));
    return kUnknownProduct;
  }
  DeleteProductEntries(HKEY_LOCAL_MACHINE, display_name);
  DeleteProductEntries(HKEY_CURRENT_USER, display_name);
  return 0;
}

int Install(const std::u16string& package, const std::vector<std::u16string>& rest) {
  HANDLE process = os::StartProgram(package, rest);
  if (!process) {
    logkit::Error("MsiExec.exe: package \"{}\" cannot run (error {})", os::Utf16ToUtf8(package), GetLastError());
    return kInstallFailure;
  }
  WaitForSingleObject(process, INFINITE);
  DWORD code = kInstallFailure;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  standin::RecordStart("MsiExec.exe", argc, argv);
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(os::Utf8ToUtf16(argv[i]));
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::u16string option = args[i].substr(0, 2);
    std::u16string value = args[i].substr(std::min<std::size_t>(2, args[i].size()));
    if (value.empty() && i + 1 < args.size()) value = args[++i];
    if (os::EqualsNoCase(option, u"/I") && !value.empty())
      return Install(value, std::vector<std::u16string>(args.begin() + static_cast<long>(i) + 1, args.end()));
    if (os::EqualsNoCase(option, u"/X") && !value.empty()) return Remove(value);
  }
  logkit::Error("MsiExec.exe: nothing to do");
  return kInvalidCommandLine;
}
