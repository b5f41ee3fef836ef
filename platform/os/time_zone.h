// Calendar times between UTC and the host's time zone (TZ), as the Windows
// time calls give them.
#pragma once

#include "platform/os/win_types.h"

// UTC calendar fields to FILETIME (100 ns since 1601-01-01 UTC). Fails
// (ERROR_INVALID_PARAMETER) for fields out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
// The current time as FILETIME.
void GetSystemTimeAsFileTime(FILETIME* file_time);
// UTC calendar fields to local ones in the host's time zone; `time_zone` must
// be NULL (the current zone), as the program only asks for that.
BOOL SystemTimeToTzSpecificLocalTime(const void* time_zone, const SYSTEMTIME* universal, SYSTEMTIME* local);
