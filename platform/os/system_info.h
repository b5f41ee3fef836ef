// System facts the program asks about: the Windows version it sees, the
// processor and WOW64, free disk space and the clocks' calendar time.
//
// The program is a 32-bit Windows program on 64-bit Windows 10 by default;
// settings change what it sees (docs/ARCHITECTURE.md lists them):
//   windows_version          "6.2.9200"    GetVersionExW: major.minor.build,
//                                           what Windows reports to a program
//                                           without a compatibility manifest
//   windows_platform         2              GetVersionExW: 1 95/98/Me, 2 NT
//   windows_product_type     1              1 workstation, 2 domain controller,
//                                           3 server
//   nt_version               "10.0.19045"  RtlGetNtVersionNumbers
//   processor_architecture   9              GetNativeSystemInfo (0 x86, 5 ARM,
//                                           6 IA64, 9 AMD64, 12 ARM64)
//   wow64                    1              IsWow64Process (the registry's
//                                           views follow the same setting)
#pragma once

#include "platform/os/win_types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 1
#define VER_NT_DOMAIN_CONTROLLER 2
#define VER_NT_SERVER 3

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_ALPHA64 7
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;

// The caller sets dwOSVersionInfoSize to the size of either record; any other
// size fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExW(LPOSVERSIONINFOW info);

// The true version, as ntdll exports it to callers that look it up. The build
// carries Windows' flag bits (0xF0000000) above its low 16 bits.
void RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);

struct SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    } s;
  } u;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

void GetNativeSystemInfo(LPSYSTEM_INFO info);
// Answers for the calling program, whatever process handle it passes.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

// The bytes free to the caller, the total and the total free of the drive
// that holds `directory` (NULL: the current folder). The path must exist.
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free);

// Calendar time with milliseconds: local (the host's time zone) and UTC.
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
// FILETIME counts 100 ns since 1601-01-01 UTC; the result is UTC calendar
// fields. Fails (ERROR_INVALID_PARAMETER) for a value with its top bit set.
BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);

namespace os {
// Whether an architecture code counts as 64-bit for the program (9, 6, 7).
bool IsSixtyFourBitArchitecture(WORD architecture);
}  // namespace os
