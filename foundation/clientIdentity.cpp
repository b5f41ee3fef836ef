#include "foundation/clientIdentity.h"

#include <cstdlib>
#include <ctime>
#include <fmt/format.h>

#include "foundation/base64.h"
#include "foundation/checksums.h"
#include "foundation/serverApi.h"
#include "foundation/signedPacket.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/firmware_table.h"
#include "platform/os/handles.h"
#include "platform/os/modules.h"
#include "platform/os/network_adapters.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace {

constexpr char16_t kDefaultVersionShow[] = u"1.0.0.42811";
constexpr char kDefaultApiBaseUrl[] = "https://127.0.0.1:8443";
constexpr int kMaxSerials = 6;

std::u16string ReadIniString(const std::u16string& ini, const char16_t* section, const char16_t* key,
                             DWORD capacity) {
  std::u16string buffer(capacity, u'\0');
  DWORD n = GetPrivateProfileStringW(section, key, u"", buffer.data(), capacity, ini.c_str());
  buffer.resize(n);
  return buffer;
}

void WriteIniString(const std::u16string& ini, const char16_t* section, const char16_t* key,
                    const std::u16string& value) {
  if (!WritePrivateProfileStringW(section, key, value.c_str(), ini.c_str()))
    logkit::Warn("identity: cannot write [{}] {} to {}", os::Utf16ToUtf8(section), os::Utf16ToUtf8(key),
                 os::Utf16ToUtf8(ini));
}

// A positive [soft] number, else `fallback`, written back.
int ReadPositive(const std::u16string& ini, const char16_t* key, int fallback) {
  int value = static_cast<int>(GetPrivateProfileIntW(u"soft", key, 0, ini.c_str()));
  if (value > 0) return value;
  WriteIniString(ini, u"soft", key, os::Utf8ToUtf16(std::to_string(fallback)));
  return fallback;
}

std::string PemOfKeyBody(const std::string& body) {
  if (body.empty()) return {};
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t i = 0; i < body.size(); i += 64) pem += body.substr(i, 64) + "\n";
  return pem + "-----END PUBLIC KEY-----\n";
}

std::string UuidOfBytes(const std::string& bytes) {
  std::string text = Base64EncodeText(bytes);
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

// The 12 bytes of a well-formed uuid text, else empty.
std::string BytesOfUuid(std::string_view uuid) {
  if (uuid.size() != 16) return {};
  std::string text(uuid);
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  std::string bytes = Base64DecodeText(text);
  if (bytes.size() != 12) return {};
  std::uint16_t crc = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[10]) |
                                                 static_cast<unsigned char>(bytes[11]) << 8);
  if (Crc16Xmodem(bytes.data(), 10) != crc) return {};
  return bytes;
}

void PutLittleEndian16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

std::vector<std::string> AllSerials(const HardwareSerials& serials) {
  std::vector<std::string> all = serials.adapters;
  all.insert(all.end(), serials.smbios.begin(), serials.smbios.end());
  return all;
}

}  // namespace

void CServerApi::LoadServiceSettings() {
  ServiceSettings services;
  services.api_base_url = os::Utf16ToUtf8(ReadIniString(ini_path_, u"services", u"api", 1024));
  if (services.api_base_url.empty()) services.api_base_url = kDefaultApiBaseUrl;
  services.ca_file = os::Utf16ToAnsi(ReadIniString(ini_path_, u"services", u"ca_file", 1024));
  services.catalogue_base_url = os::Utf16ToUtf8(ReadIniString(ini_path_, u"services", u"catalogue", 1024));
  if (services.catalogue_base_url.empty()) services.catalogue_base_url = kDefaultApiBaseUrl;
  services.public_key = PemOfKeyBody(os::Utf16ToUtf8(ReadIniString(ini_path_, u"services", u"api_public_key", 1024)));
  if (services.public_key.empty()) logkit::Warn("identity: no [services] api_public_key in the product ini");
  SetServices(std::move(services));
}

int CServerApi::LoadIdentity() {
  const std::u16string& ini = ini_path_;
  soft_id = ReadPositive(ini, u"id", 1025);
  version = ReadPositive(ini, u"version", 100);
  channel = static_cast<int>(GetPrivateProfileIntW(u"soft", u"channel", 0, ini.c_str()));

  version_show_w = ReadIniString(ini, u"soft", u"versionShow", 50);
  if (version_show_w.empty()) {
    version_show_w = kDefaultVersionShow;
    WriteIniString(ini, u"soft", u"versionShow", version_show_w);
  }
  version_show = os::Utf16ToAnsiBounded(version_show_w, 49);

  std::string stored = os::Utf16ToAnsi(ReadIniString(ini, u"config", u"uuid", 40));
  if (!stored.empty() && stored.size() < 20 && CheckClientUuid(stored)) {
    uuid = stored;
  } else {
    MakeClientUuid(uuid);
    logkit::Info("identity: a new client uuid {}", uuid);
    WriteIniString(ini, u"config", u"uuid", os::AnsiToUtf16(uuid));
  }
  LoadServiceSettings();
  return 1;
}

std::u16string ReadSoftIniString(std::u16string_view key) {
  return ReadIniString(CServerApi::Get().IniPath(), u"soft", std::u16string(key).c_str(), 260);
}

std::string MakeClientUuidFrom(const HardwareSerials& serials, std::uint32_t seconds) {
  std::string bytes(12, '\0');
  std::vector<std::string> all = AllSerials(serials);
  std::size_t filled = 0;
  for (; filled < 3 && filled < all.size(); ++filled) PutLittleEndian16(bytes, 2 * filled, Crc16Xmodem(all[filled]));
  if (filled < 3) {
    std::srand(GetTickCount());
    for (; filled < 3; ++filled) PutLittleEndian16(bytes, 2 * filled, static_cast<std::uint16_t>(std::rand() & 0xFFFF));
  }
  std::string time = LittleEndian32(seconds);
  bytes.replace(6, 4, time);
  PutLittleEndian16(bytes, 10, Crc16Xmodem(bytes.data(), 10));
  return UuidOfBytes(bytes);
}

bool CheckClientUuidAgainst(std::string_view uuid, const HardwareSerials& serials) {
  std::string bytes = BytesOfUuid(uuid);
  if (bytes.empty()) return false;
  for (const std::string& serial : AllSerials(serials)) {
    std::uint16_t hash = Crc16Xmodem(serial);
    for (int slot = 0; slot < 3; ++slot) {
      std::uint16_t stored = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * slot]) |
                                                        static_cast<unsigned char>(bytes[2 * slot + 1]) << 8);
      if (stored == hash) return true;
    }
  }
  return false;
}

HardwareSerials CollectHardwareSerials() {
  HardwareSerials serials;
  GetAdapterMacs(serials.adapters, kMaxSerials);
  GetSmbiosUuids(serials.smbios, kMaxSerials);
  return serials;
}

int MakeClientUuid(std::string& uuid) {
  uuid = MakeClientUuidFrom(CollectHardwareSerials(), static_cast<std::uint32_t>(std::time(nullptr)));
  return 1;
}

bool CheckClientUuid(std::string_view uuid) {
  return !BytesOfUuid(uuid).empty() && CheckClientUuidAgainst(uuid, CollectHardwareSerials());
}

bool IsPciAdapter(const std::string& adapter_name) {
  std::u16string key =
      u"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\" +
      os::AnsiToUtf16(adapter_name) + u"\\Connection";
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  WCHAR value[260] = {};
  DWORD bytes = sizeof value - sizeof(WCHAR);
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(handle, u"PnPInstanceId", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) &&
         std::u16string_view(value).substr(0, 4) == u"PCI\\";
}

bool GetAdapterMacs(std::vector<std::string>& texts, int max) {
  texts.clear();
  ULONG size = 0;
  if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST, nullptr, nullptr, &size) != ERROR_BUFFER_OVERFLOW) {
    logkit::Warn("identity: the adapter list cannot be read");
    return false;
  }
  std::vector<std::uint64_t> buffer((size + 7) / 8);
  auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
  if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST, nullptr, list, &size) != ERROR_SUCCESS) {
    logkit::Warn("identity: the adapter list cannot be read");
    return false;
  }
  for (IP_ADAPTER_ADDRESSES* a = list; a && static_cast<int>(texts.size()) < max; a = a->Next) {
    if (!IsPciAdapter(a->AdapterName)) continue;
    std::u16string device = u"\\\\.\\" + os::AnsiToUtf16(a->AdapterName);
    HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    DWORD oid = OID_802_3_PERMANENT_ADDRESS;
    BYTE address[6] = {};
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, address, sizeof address, &returned,
                        nullptr))
      texts.push_back(fmt::format("{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}", address[0], address[1], address[2],
                                  address[3], address[4], address[5]));
    CloseHandle(handle);
  }
  return true;
}

std::vector<std::string> SmbiosUuidsOfTable(std::string_view table, int max) {
  std::vector<std::string> texts;
  if (table.size() < 8) return texts;
  std::size_t length = ReadLittleEndian32(table.substr(4, 4));
  std::size_t end = std::min(table.size(), 8 + length);
  auto byte = [&table](std::size_t i) { return static_cast<unsigned char>(table[i]); };
  std::size_t at = 8;
  while (at + 4 <= end && static_cast<int>(texts.size()) < max) {
    std::size_t formatted = byte(at + 1);
    if (formatted < 4 || at + formatted > end) break;
    // The UUID occupies bytes 8 to 23 of a System Information structure; a
    // shorter formatted area has none to give.
    if (byte(at) == 1 && formatted >= 24) {
      std::string_view uuid = table.substr(at + 8, 16);
      texts.push_back(fmt::format("{:08x}{:08x}{:08x}{:08x}", ReadLittleEndian32(uuid.substr(0, 4)),
                                  ReadLittleEndian32(uuid.substr(4, 4)), ReadLittleEndian32(uuid.substr(8, 4)),
                                  ReadLittleEndian32(uuid.substr(12, 4))));
    }
    std::size_t strings = at + formatted;
    while (strings + 1 < end && !(byte(strings) == 0 && byte(strings + 1) == 0)) ++strings;
    if (strings + 1 >= end) break;
    at = strings + 2;
  }
  return texts;
}

bool ReadSmbiosTableViaWmi(std::string& table) {
  (void)table;
  logkit::Info("identity: no WMI on this system; the SMBIOS table is read from the firmware only");
  return false;
}

bool GetSmbiosUuids(std::vector<std::string>& texts, int max) {
  texts.clear();
  std::string table;
  using FirmwareTableFunction = UINT (*)(DWORD, DWORD, void*, DWORD);
  HMODULE kernel = GetModuleHandleW(u"Kernel32.dll");
  auto firmware_table =
      kernel ? reinterpret_cast<FirmwareTableFunction>(GetProcAddress(kernel, "GetSystemFirmwareTable")) : nullptr;
  UINT size = firmware_table ? firmware_table(RSMB_PROVIDER_SIGNATURE, 0, nullptr, 0) : 0;
  if (size > 0) {
    table.assign(size, '\0');
    UINT got = firmware_table(RSMB_PROVIDER_SIGNATURE, 0, table.data(), size);
    if (got == 0 || got > size) table.clear();
    else table.resize(got);
  }
  if (table.empty() && !ReadSmbiosTableViaWmi(table)) {
    logkit::Info("identity: no SMBIOS table can be read");
    return false;
  }
  texts = SmbiosUuidsOfTable(table, max);
  return true;
}
