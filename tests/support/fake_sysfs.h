// A sysfs tree of a machine made up for one test (setting "sysfs_root"):
// network interfaces on chosen buses and an SMBIOS table.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class FakeSysfs {
 public:
  FakeSysfs() { os::OverrideSetting("sysfs_root", dir_.path()); }
  ~FakeSysfs() { os::OverrideSetting("sysfs_root", std::nullopt); }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  // bus: "pci", "virtio" (a virtio device behind a PCI function), "usb" or ""
  // (a virtual interface without a device).
  void AddInterface(const std::string& name, int index, const std::string& mac, const std::string& bus) {
    namespace fs = std::filesystem;
    fs::path net = fs::path(dir_.path()) / "class" / "net" / name;
    fs::create_directories(net);
    Write(net / "ifindex", std::to_string(index));
    Write(net / "address", mac);
    Write(net / "mtu", "1500");
    Write(net / "type", "1");
    Write(net / "operstate", "up");
    if (bus.empty()) return;
    fs::path pci = fs::path(dir_.path()) / "devices" / "pci0000:00" / ("0000:00:0" + std::to_string(index) + ".0");
    fs::path device = pci;
    fs::create_directories(fs::path(dir_.path()) / "bus" / "pci");
    fs::create_directories(fs::path(dir_.path()) / "bus" / bus);
    fs::create_directories(pci);
    Write(pci / "vendor", "0x8086");
    Write(pci / "device", "0x100e");
    if (bus == "virtio") {
      device = pci / ("virtio" + std::to_string(index));
      fs::create_directories(device);
      fs::create_directory_symlink(fs::path(dir_.path()) / "bus" / "virtio", device / "subsystem");
      fs::create_directory_symlink(fs::path(dir_.path()) / "bus" / "pci", pci / "subsystem");
    } else {
      fs::create_directory_symlink(fs::path(dir_.path()) / "bus" / bus, pci / "subsystem");
    }
    fs::create_directory_symlink(device, net / "device");
  }

  // The raw structure table and an SMBIOS 3 entry point.
  void SetSmbiosTable(const std::string& table, int major = 3, int minor = 2) {
    namespace fs = std::filesystem;
    fs::path dmi = fs::path(dir_.path()) / "firmware" / "dmi" / "tables";
    fs::create_directories(dmi);
    Write(dmi / "DMI", table);
    std::string entry = "_SM3_";
    entry += std::string(2, '\0');
    entry += static_cast<char>(major);
    entry += static_cast<char>(minor);
    entry += static_cast<char>(1);
    entry += std::string(14, '\0');
    Write(dmi / "smbios_entry_point", entry);
  }

  const std::string& root() const { return dir_.path(); }

 private:
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  TempDir dir_;
};

// A System Information (type 1) structure with `uuid` (16 bytes) and one
// string; `formatted` shorter than 24 cuts the structure there.
inline std::string SmbiosType1(const std::string& uuid, int formatted = 27) {
  std::string s(static_cast<std::size_t>(formatted), '\0');
  s[0] = 1;
  s[1] = static_cast<char>(formatted);
  s[2] = 0x01;
  for (int i = 0; i < 16 && 8 + i < formatted; ++i) s[8 + i] = uuid[static_cast<std::size_t>(i)];
  return s + std::string("Maker\0\0", 7);
}

inline std::string SmbiosType0() {
  std::string s(18, '\0');
  s[0] = 0;
  s[1] = 18;
  return s + std::string("Vendor\0Version\0\0", 16);
}

}  // namespace testsupport
