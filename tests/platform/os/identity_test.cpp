#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/fileapi.h"
#include "platform/os/firmware_table.h"
#include "platform/os/handles.h"
#include "platform/os/icmp.h"
#include "platform/os/last_error.h"
#include "platform/os/network_adapters.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::FakeSysfs;

std::vector<std::uint64_t> AdapterList(ULONG& size) {
  std::vector<std::uint64_t> buffer((size + 7) / 8);
  EXPECT_EQ(GetAdaptersAddresses(0, GAA_FLAG_SKIP_ANYCAST, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size),
            static_cast<ULONG>(ERROR_SUCCESS));
  return buffer;
}

TEST(NetworkAdapters, ListInIndexOrderWithConnectionKeysAndDevices) {
  testsupport::TempPrefix prefix;
  FakeSysfs sysfs;
  sysfs.AddInterface("omvirt0", 5, "02:42:ac:11:00:02", "");
  sysfs.AddInterface("ometh0", 2, "52:54:00:ab:cd:ef", "pci");
  sysfs.AddInterface("omvio0", 3, "52:54:00:00:00:01", "virtio");
  sysfs.AddInterface("omusb0", 4, "00:11:22:33:44:55", "usb");

  ULONG size = 0;
  EXPECT_EQ(GetAdaptersAddresses(0, GAA_FLAG_SKIP_ANYCAST, nullptr, nullptr, &size),
            static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  ASSERT_GT(size, sizeof(IP_ADAPTER_ADDRESSES));
  std::vector<std::uint64_t> buffer = AdapterList(size);
  std::vector<std::string> names;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    names.push_back(a->AdapterName);
    EXPECT_EQ(a->PhysicalAddressLength, 6u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ometh0", "omvio0", "omusb0", "omvirt0"}));

  // The Connection keys were brought up to date by the list.
  auto pnp = [](const char16_t* name) {
    std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\" +
                         std::u16string(name) + u"\\Connection";
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::u16string();
    WCHAR value[200] = {};
    DWORD bytes = sizeof value - 2;
    RegQueryValueExW(handle, u"PnPInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(handle);
    return std::u16string(value);
  };
  EXPECT_EQ(pnp(u"ometh0").substr(0, 21), u"PCI\\VEN_8086&DEV_100E");
  EXPECT_EQ(pnp(u"omvio0").substr(0, 4), u"PCI\\");
  EXPECT_EQ(pnp(u"omusb0").substr(0, 4), u"USB\\");
  EXPECT_EQ(pnp(u"omvirt0"), u"ROOT\\NET\\omvirt0");

  // Through CreateFileW, as the program opens it.
  HANDLE device = CreateFileW(u"\\\\.\\ometh0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  DWORD oid = OID_802_3_PERMANENT_ADDRESS;
  BYTE address[6] = {};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(device, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, 4, address, 6, &returned, nullptr));
  EXPECT_EQ(returned, 6u);
  const BYTE expected[6] = {0x52, 0x54, 0x00, 0xab, 0xcd, 0xef};
  EXPECT_EQ(std::memcmp(address, expected, 6), 0);
  EXPECT_FALSE(DeviceIoControl(device, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, 4, address, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(CloseHandle(device));

  for (const char16_t* bad : {u"\\\\.\\nosuch", u"ometh0", u"\\\\.\\..", u"\\\\.\\"}) {
    EXPECT_EQ(os::OpenNetworkAdapterDevice(bad), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

TEST(NetworkAdapters, NoAdapterGivesNoData) {
  FakeSysfs sysfs;
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersAddresses(0, 0, nullptr, nullptr, &size), static_cast<ULONG>(ERROR_NO_DATA));
}

TEST(FirmwareTable, SmbiosTableWithTheWindowsHeader) {
  FakeSysfs sysfs;
  EXPECT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER_SIGNATURE, 0, nullptr, 0), 0u);  // not readable

  std::string table = testsupport::SmbiosType0() + testsupport::SmbiosType1(std::string(16, 'u'));
  sysfs.SetSmbiosTable(table, 3, 4);
  UINT size = GetSystemFirmwareTable(RSMB_PROVIDER_SIGNATURE, 0, nullptr, 0);
  ASSERT_EQ(size, 8 + table.size());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::string out(size, '\0');
  ASSERT_EQ(GetSystemFirmwareTable(RSMB_PROVIDER_SIGNATURE, 0, out.data(), size), size);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 4);
  EXPECT_EQ(static_cast<unsigned char>(out[4]), table.size());
  EXPECT_EQ(out.substr(8), table);
  EXPECT_EQ(GetSystemFirmwareTable(0x41435049 /* 'ACPI' */, 0, nullptr, 0), 0u);
}

TEST(Icmp, EchoOfTheLoopbackAndAClearFailureWithoutSockets) {
  HANDLE icmp = IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no ICMP socket opens here";
  char data[] = "Ping";
  alignas(8) unsigned char reply[32] = {};
  // The 32-byte buffer of the probe is smaller than the reply record.
  ASSERT_EQ(IcmpSendEcho(icmp, inet_addr("127.0.0.1"), data, 4, nullptr, reply, sizeof reply, 1000), 1u);
  ICMP_ECHO_REPLY echo{};
  std::memcpy(&echo, reply, sizeof reply);
  EXPECT_EQ(echo.Status, static_cast<ULONG>(IP_SUCCESS));
  EXPECT_EQ(echo.Address, inet_addr("127.0.0.1"));
  EXPECT_LT(echo.RoundTripTime, 1000u);
  EXPECT_TRUE(IcmpCloseHandle(icmp));

  os::OverrideSetting("icmp_sockets", "none");
  EXPECT_EQ(IcmpCreateFile(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  os::OverrideSetting("icmp_sockets", std::nullopt);
}

}  // namespace
