// GetSystemFirmwareTable for the raw SMBIOS table ('RSMB').
//
// Linux form: <sysfs_root>/firmware/dmi/tables/DMI (the structure table) and
// smbios_entry_point (for the version), laid out as Windows gives them: an
// 8-byte header (Used20CallingMethod 0, SMBIOS major and minor version, DMI
// revision, table length as 32 bits) followed by the table. Most systems let
// only root read these files; elsewhere the call fails (0, with
// ERROR_ACCESS_DENIED or ERROR_FILE_NOT_FOUND), as does any other provider.
#pragma once

#include "platform/os/win_types.h"

#define RSMB_PROVIDER_SIGNATURE 0x52534D42u

// The size of the table with its header; with a buffer of that size, the
// bytes. A short buffer gets nothing: the size needed is returned with
// ERROR_INSUFFICIENT_BUFFER.
UINT GetSystemFirmwareTable(DWORD provider, DWORD table_id, void* buffer, DWORD size);
