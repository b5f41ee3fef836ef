#include "platform/os/installer_products.h"

#include <time.h>

#include <charconv>

#include "platform/os/layer_log.h"
#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/text.h"

namespace os {
namespace {

constexpr char16_t kProducts[] = u"SOFTWARE\\Classes\\Installer\\Products\\";
constexpr char16_t kUserData[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products\\";
constexpr char16_t kUninstall[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Digit positions of the GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// in the order the packed form takes them.
constexpr int kPackedOrder[32] = {8,  7,  6,  5,  4,  3,  2,  1,  13, 12, 11, 10, 18, 17, 16, 15,
                                  21, 20, 23, 22, 26, 25, 28, 27, 30, 29, 32, 31, 34, 33, 36, 35};

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

char16_t UpperHex(char16_t c) { return (c >= u'a' && c <= u'f') ? static_cast<char16_t>(c - 32) : c; }

bool IsBracedGuid(std::u16string_view text) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != u'-' : !IsHex(text[i])) return false;
  }
  return true;
}

// An open key that closes itself.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  LSTATUS Create(const std::u16string& path, REGSAM view) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS | view, nullptr, &key_, nullptr);
  }
  LSTATUS Open(const std::u16string& path, REGSAM view) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key_);
  }
  LSTATUS Text(std::u16string_view name, std::u16string_view text, DWORD type = REG_SZ) {
    return RegWriteValue(key_, name, type, RegStringBytes(text));
  }
  LSTATUS Number(std::u16string_view name, DWORD value) {
    return RegWriteValue(key_, name, REG_DWORD, RegDwordBytes(value));
  }
  std::u16string ReadText(std::u16string_view name) {
    std::u16string text;
    RegReadString(key_, name, text);
    return text;
  }
  DWORD ReadNumber(std::u16string_view name) {
    DWORD type = 0;
    std::string data;
    return RegReadValue(key_, name, type, data) == ERROR_SUCCESS ? RegBytesToDword(data) : 0;
  }

 private:
  HKEY key_ = nullptr;
};

// "major.minor.build" as Windows Installer packs it into a number.
DWORD VersionNumber(std::u16string_view version, DWORD& major, DWORD& minor) {
  std::string text = Utf16ToUtf8(version);
  DWORD parts[3] = {0, 0, 0};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (DWORD& part : parts) {
    auto [next, ec] = std::from_chars(at, end, part);
    if (ec != std::errc()) break;
    at = next;
    if (at == end || *at != '.') break;
    ++at;
  }
  major = parts[0] & 0xFF;
  minor = parts[1] & 0xFF;
  return (major << 24) | (minor << 16) | (parts[2] & 0xFFFF);
}

std::u16string Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof(text), "%Y%m%d", &local);
  return Utf8ToUtf16(text);
}

// The values the uninstall entry and the install properties share.
LSTATUS WriteInstallProperties(Key& key, const InstallerProduct& product) {
  DWORD major = 0, minor = 0;
  DWORD version = VersionNumber(product.version, major, minor);
  const std::u16string& code = product.product_code;
  LSTATUS status = ERROR_SUCCESS;
  auto text = [&](std::u16string_view name, std::u16string_view value, DWORD type = REG_SZ) {
    if (status == ERROR_SUCCESS) status = key.Text(name, value, type);
  };
  auto number = [&](std::u16string_view name, DWORD value) {
    if (status == ERROR_SUCCESS) status = key.Number(name, value);
  };
  text(u"DisplayName", product.name);
  text(u"DisplayVersion", product.version);
  text(u"Publisher", product.publisher);
  text(u"InstallDate", Today());
  text(u"InstallLocation", product.install_location);
  if (!product.icon.empty()) text(u"DisplayIcon", product.icon);
  text(u"ModifyPath", u"MsiExec.exe /I" + code, REG_EXPAND_SZ);
  text(u"UninstallString", u"MsiExec.exe /X" + code, REG_EXPAND_SZ);
  number(u"EstimatedSize", product.estimated_size_kb);
  number(u"Language", product.language);
  number(u"Version", version);
  number(u"VersionMajor", major);
  number(u"VersionMinor", minor);
  number(u"WindowsInstaller", 1);
  return status;
}

LSTATUS WriteProduct(const InstallerProduct& product, const std::u16string& packed) {
  Key advertised;
  LSTATUS status = advertised.Create(kProducts + packed, KEY_WOW64_64KEY);
  if (status != ERROR_SUCCESS) return status;
  DWORD major = 0, minor = 0;
  const std::pair<const char16_t*, DWORD> numbers[] = {
      {u"Language", product.language},
      {u"Version", VersionNumber(product.version, major, minor)},
      {u"Assignment", 1},
      {u"AdvertiseFlags", 0x184},
      {u"InstanceType", 0}};
  status = advertised.Text(u"ProductName", product.name);
  for (const auto& [name, value] : numbers)
    if (status == ERROR_SUCCESS) status = advertised.Number(name, value);
  if (status == ERROR_SUCCESS && !product.icon.empty()) status = advertised.Text(u"ProductIcon", product.icon);
  if (status != ERROR_SUCCESS) return status;

  Key source;
  status = source.Create(kProducts + packed + u"\\SourceList", KEY_WOW64_64KEY);
  if (status == ERROR_SUCCESS) status = source.Text(u"PackageName", product.package_name);
  if (status != ERROR_SUCCESS) return status;

  Key properties;
  status = properties.Create(kUserData + packed + u"\\InstallProperties", KEY_WOW64_64KEY);
  if (status == ERROR_SUCCESS) status = WriteInstallProperties(properties, product);
  if (status == ERROR_SUCCESS) status = properties.Text(u"LocalPackage", product.local_package);
  if (status != ERROR_SUCCESS) return status;

  Key uninstall;
  status = uninstall.Create(kUninstall + product.product_code,
                            product.x64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
  if (status == ERROR_SUCCESS) status = WriteInstallProperties(uninstall, product);
  return status;
}

LSTATUS DeleteIfPresent(const std::u16string& path, REGSAM view) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | view, &key);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  status = RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  return RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
}

}  // namespace

std::u16string PackGuid(std::u16string_view guid) {
  if (!IsBracedGuid(guid)) return {};
  std::u16string packed;
  for (int position : kPackedOrder) packed += UpperHex(guid[static_cast<std::size_t>(position)]);
  return packed;
}

std::u16string UnpackGuid(std::u16string_view packed) {
  if (packed.size() != 32) return {};
  for (char16_t c : packed)
    if (!IsHex(c)) return {};
  std::u16string guid = u"{00000000-0000-0000-0000-000000000000}";
  for (std::size_t i = 0; i < 32; ++i) guid[static_cast<std::size_t>(kPackedOrder[i])] = UpperHex(packed[i]);
  return guid;
}

bool RegisterInstallerProduct(const InstallerProduct& product) {
  std::u16string packed = PackGuid(product.product_code);
  if (packed.empty()) {
    os::layer_log::Error("installer products: \"{}\" is not a product code", Utf16ToUtf8(product.product_code));
    return false;
  }
  InstallerProduct stored = product;
  stored.product_code = UnpackGuid(packed);
  RegistryBatch batch;
  LSTATUS status = WriteProduct(stored, packed);
  if (status == ERROR_SUCCESS) status = batch.Commit();
  if (status != ERROR_SUCCESS) {
    os::layer_log::Error("installer products: cannot register {}: error {}", Utf16ToUtf8(stored.product_code),
                  status);
    return false;
  }
  return true;
}

bool UnregisterInstallerProduct(std::u16string_view product_code) {
  std::u16string packed = PackGuid(product_code);
  if (packed.empty()) return false;
  std::u16string code = UnpackGuid(packed);
  RegistryBatch batch;
  LSTATUS status = DeleteIfPresent(kProducts + packed, KEY_WOW64_64KEY);
  if (status == ERROR_SUCCESS) status = DeleteIfPresent(kUserData + packed, KEY_WOW64_64KEY);
  if (status == ERROR_SUCCESS) status = DeleteIfPresent(kUninstall + code, KEY_WOW64_32KEY);
  if (status == ERROR_SUCCESS) status = DeleteIfPresent(kUninstall + code, KEY_WOW64_64KEY);
  if (status == ERROR_SUCCESS) status = batch.Commit();
  if (status != ERROR_SUCCESS) {
    os::layer_log::Error("installer products: cannot remove {}: error {}", Utf16ToUtf8(code), status);
    return false;
  }
  return true;
}

std::optional<InstallerProduct> FindInstallerProduct(std::u16string_view product_code) {
  std::u16string packed = PackGuid(product_code);
  if (packed.empty()) return std::nullopt;
  Key advertised;
  if (advertised.Open(kProducts + packed, KEY_WOW64_64KEY) != ERROR_SUCCESS) return std::nullopt;
  InstallerProduct product;
  product.product_code = UnpackGuid(packed);
  product.name = advertised.ReadText(u"ProductName");
  product.icon = advertised.ReadText(u"ProductIcon");
  product.language = advertised.ReadNumber(u"Language");
  Key source;
  if (source.Open(kProducts + packed + u"\\SourceList", KEY_WOW64_64KEY) == ERROR_SUCCESS)
    product.package_name = source.ReadText(u"PackageName");
  Key properties;
  if (properties.Open(kUserData + packed + u"\\InstallProperties", KEY_WOW64_64KEY) == ERROR_SUCCESS) {
    product.version = properties.ReadText(u"DisplayVersion");
    product.publisher = properties.ReadText(u"Publisher");
    product.install_location = properties.ReadText(u"InstallLocation");
    product.local_package = properties.ReadText(u"LocalPackage");
    product.estimated_size_kb = properties.ReadNumber(u"EstimatedSize");
  }
  Key uninstall32;
  product.x64 = uninstall32.Open(kUninstall + product.product_code, KEY_WOW64_32KEY) != ERROR_SUCCESS;
  return product;
}

std::vector<InstallerProduct> ListInstallerProducts() {
  std::vector<InstallerProduct> products;
  HKEY key = nullptr;
  std::u16string root(kProducts);
  root.pop_back();
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, root.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return products;
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string code = UnpackGuid(std::u16string_view(name, chars));
    if (code.empty()) continue;
    if (auto product = FindInstallerProduct(code)) products.push_back(std::move(*product));
  }
  RegCloseKey(key);
  return products;
}

}  // namespace os
