// The client identity: the product ini "Orlenmark.ini" and the client uuid
// made from the machine's hardware serials.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The [soft] value of `key` in the product ini, at most 259 characters; empty
// when missing.
std::u16string ReadSoftIniString(std::u16string_view key);

// The serial texts a uuid rests on, in the order they are hashed: adapter
// addresses ("%.2X-…" of the permanent address), then SMBIOS system UUIDs.
struct HardwareSerials {
  std::vector<std::string> adapters;
  std::vector<std::string> smbios;
};
// Up to 6 of each from this machine.
HardwareSerials CollectHardwareSerials();

// A new uuid for this machine (always 1).
int MakeClientUuid(std::string& uuid);
// True when `uuid` is well formed and one of its hashes matches one of this
// machine's serials.
bool CheckClientUuid(std::string_view uuid);

// The same on given serials, `seconds` as the time stamp.
std::string MakeClientUuidFrom(const HardwareSerials& serials, std::uint32_t seconds);
bool CheckClientUuidAgainst(std::string_view uuid, const HardwareSerials& serials);

// Fills up to `max` adapter-address texts of adapters on the PCI bus; false
// (none) when the adapter list cannot be read.
bool GetAdapterMacs(std::vector<std::string>& texts, int max);
bool IsPciAdapter(const std::string& adapter_name);
// Up to `max` system-UUID texts of the SMBIOS table; false when no table can
// be read.
bool GetSmbiosUuids(std::vector<std::string>& texts, int max);
// The table in the firmware-table layout (8 bytes of header first) through
// WMI. There is no WMI on this system: always false.
bool ReadSmbiosTableViaWmi(std::string& table);
// The walker: the system-UUID texts of the type-1 structures of a table in
// the firmware-table layout. It never reads past a structure's formatted
// length or the table's end.
std::vector<std::string> SmbiosUuidsOfTable(std::string_view table, int max);
