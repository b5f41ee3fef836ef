// The Windows version classification that usage events and residue rules
// depend on.
#pragma once

#include <string>

#include "platform/os/win_types.h"

// Codes: 0 not recognised (or a server of 6.2 and later), 1 95/98, 2 Me,
// 3 2000, 4 NT 4 or older, 5 version 5.2, 6 XP, 7 Vista, 8 7, 9 Server 2008
// (R2), 10 8 and any later version not listed, 11 8.1, 12 10, 13 11.
int GetWindowsVersion();

// The number the server knows the system by ("sversion"): the version code
// mapped (XP 1, Vista 3, 7 5, Server 2008 7, 8 9, 8.1 11, 10 13, 11 15, else
// 0), plus 1 on a 64-bit processor. Computed once per process.
int GetOsVersionId();
// The same for a given version code and processor width.
int OsVersionIdOf(int windows_version, bool sixty_four_bit_processor);

// The two 32-bit words of a file's fixed version; false when it has none.
bool GetFileVersionNumbers(const std::u16string& path, DWORD& high, DWORD& low);
