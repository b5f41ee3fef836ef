#include "platform/os/network_adapters.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/os/layer_log.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxAddressLength = 32;

constexpr char16_t kNetworkClassKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";

struct Adapter {
  std::string name;
  DWORD index = 0;
  BYTE address[6] = {};
  bool has_address = false;
  DWORD mtu = 0;
  DWORD type = IF_TYPE_ETHERNET_CSMACD;
  bool up = false;
};

std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

fs::path NetClass() { return fs::path(os::SysfsRoot()) / "class" / "net"; }

bool ParseMac(const std::string& text, BYTE out[6]) {
  unsigned v[6];
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<BYTE>(v[i]);
  return true;
}

// ethtool's permanent address; false when the driver has none to give.
bool PermanentAddress(const std::string& name, BYTE out[6]) {
  if (name.size() >= IFNAMSIZ) return false;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxAddressLength] = {};
  auto* query = reinterpret_cast<ethtool_perm_addr*>(buffer);
  query->cmd = ETHTOOL_GPERMADDR;
  query->size = kMaxAddressLength;
  ifreq request{};
  std::memcpy(request.ifr_name, name.c_str(), name.size());
  request.ifr_data = reinterpret_cast<char*>(buffer);
  bool ok = ::ioctl(fd, SIOCETHTOOL, &request) == 0 && query->size >= 6;
  ::close(fd);
  if (!ok) return false;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(buffer + sizeof(ethtool_perm_addr));
  if (std::all_of(bytes, bytes + 6, [](BYTE b) { return b == 0; })) return false;
  std::memcpy(out, bytes, 6);
  return true;
}

bool AdapterAddress(const std::string& name, BYTE out[6]) {
  return PermanentAddress(name, out) || ParseMac(ReadLine(NetClass() / name / "address"), out);
}

std::vector<Adapter> ListAdapters() {
  std::vector<Adapter> adapters;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(NetClass(), ec)) {
    Adapter a;
    a.name = entry.path().filename().string();
    std::string index = ReadLine(entry.path() / "ifindex");
    a.index = static_cast<DWORD>(std::strtoul(index.c_str(), nullptr, 10));
    a.has_address = ParseMac(ReadLine(entry.path() / "address"), a.address);
    a.mtu = static_cast<DWORD>(std::strtoul(ReadLine(entry.path() / "mtu").c_str(), nullptr, 10));
    if (ReadLine(entry.path() / "type") == "772") a.type = IF_TYPE_SOFTWARE_LOOPBACK;
    a.up = ReadLine(entry.path() / "operstate") != "down";
    adapters.push_back(a);
  }
  std::sort(adapters.begin(), adapters.end(), [](const Adapter& x, const Adapter& y) {
    return x.index != y.index ? x.index < y.index : x.name < y.name;
  });
  return adapters;
}

// The bus a device is on: the name its "subsystem" link points to.
std::string Subsystem(const fs::path& device) {
  std::error_code ec;
  fs::path target = fs::read_symlink(device / "subsystem", ec);
  return ec ? std::string() : target.filename().string();
}

std::string Hex4(const std::string& text) {
  unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
  char out[8];
  std::snprintf(out, sizeof out, "%04lX", value & 0xFFFF);
  return out;
}

// Writes the adapter's Connection key when its content differs.
void RefreshConnectionKey(const std::string& name) {
  std::u16string key = std::u16string(kNetworkClassKey) + os::Utf8ToUtf16(name) + u"\\Connection";
  std::u16string id = os::Utf8ToUtf16(os::NetworkAdapterPnpInstanceId(name));
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY,
                      nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    os::layer_log::Warn("network adapters: cannot write the registry key of {}", name);
    return;
  }
  WCHAR current[256] = {};
  DWORD bytes = sizeof current - sizeof(WCHAR);
  DWORD type = 0;
  if (RegQueryValueExW(handle, u"PnPInstanceId", nullptr, &type, reinterpret_cast<BYTE*>(current), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ || std::u16string(current) != id) {
    RegSetValueExW(handle, u"PnPInstanceId", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                   static_cast<DWORD>((id.size() + 1) * sizeof(WCHAR)));
    std::u16string friendly = os::Utf8ToUtf16(name);
    RegSetValueExW(handle, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(friendly.c_str()),
                   static_cast<DWORD>((friendly.size() + 1) * sizeof(WCHAR)));
  }
  RegCloseKey(handle);
}

class AdapterDevice : public os::KernelObject {
 public:
  explicit AdapterDevice(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

}  // namespace

namespace os {

std::string SysfsRoot() { return Setting("sysfs_root", "/sys"); }

std::string NetworkAdapterPnpInstanceId(const std::string& name) {
  fs::path device = NetClass() / name / "device";
  std::error_code ec;
  if (!fs::exists(device, ec)) return "ROOT\\NET\\" + name;
  fs::path pci = device;
  std::string bus = Subsystem(device);
  if (bus == "virtio") {
    pci = fs::canonical(device, ec).parent_path();
    bus = ec ? std::string() : Subsystem(pci);
  }
  if (bus == "pci") {
    return "PCI\\VEN_" + Hex4(ReadLine(pci / "vendor")) + "&DEV_" + Hex4(ReadLine(pci / "device")) + "\\" +
           fs::canonical(pci, ec).filename().string();
  }
  if (bus == "usb") return "USB\\" + name;
  return "ROOT\\NET\\" + name;
}

HANDLE OpenNetworkAdapterDevice(std::u16string_view device_path) {
  constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";
  std::string name;
  if (device_path.substr(0, kDevicePrefix.size()) == kDevicePrefix)
    name = Utf16ToUtf8(device_path.substr(kDevicePrefix.size()));
  std::error_code ec;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      !fs::exists(NetClass() / name, ec)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return NewHandle(std::make_shared<AdapterDevice>(name));
}

}  // namespace os

ULONG GetAdaptersAddresses(ULONG, ULONG, void*, IP_ADAPTER_ADDRESSES* addresses, ULONG* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<Adapter> adapters = ListAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;
  std::size_t needed = 0;
  for (const Adapter& a : adapters)
    needed += Align8(sizeof(IP_ADAPTER_ADDRESSES)) + Align8(a.name.size() + 1) +
              2 * Align8((os::Utf8ToUtf16(a.name).size() + 1) * sizeof(WCHAR)) + Align8(sizeof(WCHAR));
  if (!addresses || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  auto* cursor = reinterpret_cast<unsigned char*>(addresses);
  std::memset(cursor, 0, needed);
  auto take = [&cursor](std::size_t n) {
    unsigned char* at = cursor;
    cursor += Align8(n);
    return at;
  };
  IP_ADAPTER_ADDRESSES* previous = nullptr;
  for (const Adapter& a : adapters) {
    auto* record = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(take(sizeof(IP_ADAPTER_ADDRESSES)));
    record->Length = sizeof(IP_ADAPTER_ADDRESSES);
    record->IfIndex = a.index;
    record->AdapterName = reinterpret_cast<char*>(take(a.name.size() + 1));
    std::memcpy(record->AdapterName, a.name.c_str(), a.name.size() + 1);
    std::u16string wide = os::Utf8ToUtf16(a.name);
    for (WCHAR** text : {&record->FriendlyName, &record->Description}) {
      *text = reinterpret_cast<WCHAR*>(take((wide.size() + 1) * sizeof(WCHAR)));
      std::memcpy(*text, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    }
    record->DnsSuffix = reinterpret_cast<WCHAR*>(take(sizeof(WCHAR)));
    if (a.has_address) {
      std::memcpy(record->PhysicalAddress, a.address, 6);
      record->PhysicalAddressLength = 6;
    }
    record->Mtu = a.mtu;
    record->IfType = a.type;
    record->OperStatus = a.up ? 1 : 2;
    if (previous) previous->Next = record;
    previous = record;
    RefreshConnectionKey(a.name);
  }
  return ERROR_SUCCESS;
}

BOOL DeviceIoControl(HANDLE device, DWORD control_code, LPVOID in_buffer, DWORD in_size, LPVOID out_buffer,
                     DWORD out_size, LPDWORD returned, void*) {
  auto adapter = os::ObjectAs<AdapterDevice>(device);
  if (!adapter) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD oid = 0;
  if (control_code != IOCTL_NDIS_QUERY_GLOBAL_STATS || !in_buffer || in_size < 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(&oid, in_buffer, 4);
  BYTE address[6] = {};
  bool ok = false;
  if (oid == OID_802_3_PERMANENT_ADDRESS)
    ok = AdapterAddress(adapter->name(), address);
  else if (oid == OID_802_3_CURRENT_ADDRESS)
    ok = ParseMac(ReadLine(NetClass() / adapter->name() / "address"), address);
  else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ok) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!out_buffer || out_size < 6) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out_buffer, address, 6);
  if (returned) *returned = 6;
  return TRUE;
}
