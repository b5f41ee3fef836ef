// Network adapters, as the IP helper and the NDIS device queries show them.
//
// Linux form: the host interfaces of /sys/class/net, in interface-index
// order. An adapter's name (AdapterName) is the interface name, and the same
// name is used in all three places the program looks: the adapter list, the
// registry key "HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-
// E325-11CE-BFC1-08002BE10318}\<name>\Connection" (whose
// "PnPInstanceId" starts with "PCI\" for an adapter on the PCI bus; the list
// call refreshes these keys), and the device "\\.\<name>".
//
// The permanent address comes from ethtool's permanent-address query, else the
// current address. The setting "sysfs_root" (default "/sys") names the sysfs
// tree to read, so that tests can stand in a machine of their own.
#pragma once

#include <string>

#include "platform/os/win_types.h"

#ifndef AF_UNSPEC
#define AF_UNSPEC 0  // every address family
#endif
#define GAA_FLAG_SKIP_UNICAST 0x0001u
#define GAA_FLAG_SKIP_ANYCAST 0x0002u
#define GAA_FLAG_SKIP_MULTICAST 0x0004u
#define GAA_FLAG_SKIP_DNS_SERVER 0x0008u
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define ERROR_NO_DATA 232L
#define IF_TYPE_ETHERNET_CSMACD 6
#define IF_TYPE_SOFTWARE_LOOPBACK 24

struct IP_ADAPTER_ADDRESSES {
  ULONG Length;
  DWORD IfIndex;
  IP_ADAPTER_ADDRESSES* Next;
  char* AdapterName;
  void* FirstUnicastAddress;  // addresses are not listed: always null
  void* FirstAnycastAddress;
  void* FirstMulticastAddress;
  void* FirstDnsServerAddress;
  WCHAR* DnsSuffix;
  WCHAR* Description;
  WCHAR* FriendlyName;
  BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD PhysicalAddressLength;
  DWORD Flags;
  DWORD Mtu;
  DWORD IfType;
  int OperStatus;  // 1 up, 2 down
};

// With a null or short buffer: ERROR_BUFFER_OVERFLOW and the size needed in
// *size. ERROR_NO_DATA when there is no adapter. `family` is not used (every
// adapter is listed).
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved, IP_ADAPTER_ADDRESSES* addresses,
                           ULONG* size);

// The device query of the NDIS driver on a handle from
// os::OpenNetworkAdapterDevice: input the 4-byte OID, output its value.
#define IOCTL_NDIS_QUERY_GLOBAL_STATS 0x00170002u
#define OID_802_3_PERMANENT_ADDRESS 0x01010101u
#define OID_802_3_CURRENT_ADDRESS 0x01010102u

BOOL DeviceIoControl(HANDLE device, DWORD control_code, LPVOID in_buffer, DWORD in_size, LPVOID out_buffer,
                     DWORD out_size, LPDWORD returned, void* overlapped);

namespace os {

// The open of the device path "\\.\<adapter name>": a handle of the handle
// space (closed with CloseHandle), or INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND for a path that names no adapter. CreateFileW hands
// such paths to it (devices.h).
HANDLE OpenNetworkAdapterDevice(std::u16string_view device_path);

// What the adapter's Connection key holds as "PnPInstanceId": "PCI\VEN_…"
// for an adapter on the PCI bus (also behind a virtio bridge), "USB\…" for
// one on USB, "ROOT\NET\<name>" for a virtual one.
std::string NetworkAdapterPnpInstanceId(const std::string& name);

// The sysfs tree (setting "sysfs_root").
std::string SysfsRoot();

}  // namespace os
