#include "platform/os/firmware_table.h"

#include <cstring>
#include <string>

#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/network_adapters.h"

UINT GetSystemFirmwareTable(DWORD provider, DWORD, void* buffer, DWORD size) {
  if (provider != RSMB_PROVIDER_SIGNATURE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string dmi = os::SysfsRoot() + "/firmware/dmi/tables/";
  std::string table, entry;
  if (!os::ReadWholeHostFile(dmi + "DMI", table)) return 0;  // the last error says why
  if (table.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  BYTE major = 0, minor = 0, revision = 0;
  if (os::ReadWholeHostFile(dmi + "smbios_entry_point", entry)) {
    auto at = [&entry](std::size_t i) { return i < entry.size() ? static_cast<BYTE>(entry[i]) : BYTE{0}; };
    if (entry.compare(0, 5, "_SM3_") == 0) {
      major = at(7), minor = at(8), revision = at(9);
    } else if (entry.compare(0, 4, "_SM_") == 0) {
      major = at(6), minor = at(7);
    }
  }
  const std::size_t total = 8 + table.size();
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<UINT>(total);
  }
  auto* out = static_cast<BYTE*>(buffer);
  out[0] = 0;
  out[1] = major;
  out[2] = minor;
  out[3] = revision;
  auto length = static_cast<DWORD>(table.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<BYTE>(length >> (8 * i));
  std::memcpy(out + 8, table.data(), table.size());
  return static_cast<UINT>(total);
}
