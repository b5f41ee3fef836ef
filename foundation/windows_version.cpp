/*
 * Sorts the running Windows system into a small version code and combines that with the processor
 * width into one number. GetWindowsVersion starts from GetVersionExW and turns to AskTrueVersion
 * only for workstations past 6.1, where Windows may report an older version to programs without a
 * matching manifest. GetOsVersionId keeps both facts in function statics, while a direct
 * GetWindowsVersion call asks afresh.
 */
#include "foundation/windows_version.h"

#include "foundation/path_utils.h"
#include "platform/log/log.h"
#include "platform/os/file_version.h"
#include "platform/os/modules.h"
#include "platform/os/system_info.h"

namespace {

struct TrueVersion {
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
};

// What the system really is, asked of ntdll; without that function, the
// kernel file's version (the build then counts as 0).
TrueVersion AskTrueVersion() {
  TrueVersion version;
  using RtlGetNtVersionNumbersFn = void (*)(DWORD*, DWORD*, DWORD*);
  auto ask = reinterpret_cast<RtlGetNtVersionNumbersFn>(
      GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "RtlGetNtVersionNumbers"));
  if (ask) {
    ask(&version.major, &version.minor, &version.build);
    version.build &= 0xFFFF;  // the high bits are flags
    return version;
  }
  DWORD high = 0, low = 0;
  if (GetFileVersionNumbers(GetSystemDir() + u"ntoskrnl.exe", high, low)) {
    // The upper half is the major number and the lower half the minor: 0x000A0000 gives 10 and 0.
    version.major = high >> 16;
    version.minor = high & 0xFFFF;
  } else {
    logkit::Warn("utils: the true Windows version is unknown");
  }
  return version;
}

bool SixtyFourBitProcessor() {
  using GetNativeSystemInfoFn = void (*)(LPSYSTEM_INFO);
  // Under WOW64 the plain GetSystemInfo describes the emulated 32-bit processor, so the native
  // call is looked up; where it is missing, the processor counts as 32-bit.
  auto native = reinterpret_cast<GetNativeSystemInfoFn>(
      GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "GetNativeSystemInfo"));
  if (!native) return false;
  SYSTEM_INFO info{};
  native(&info);
  return os::IsSixtyFourBitArchitecture(info.u.s.wProcessorArchitecture);
}

}  // namespace

int GetWindowsVersion() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) {
    // The plain record has no product type, which then reads as a server.
    info = OSVERSIONINFOEXW{};
    // GetVersionExW tells the two record layouts apart by this size; the shorter one is the
    // leading part of the longer, so the same buffer serves.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) return 0;
  }
  // This platform keeps its version in the upper half of the build number: 4.10 is 0x040A and
  // gives 1, 4.90 is 0x045A and gives 2.
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return (info.dwBuildNumber >> 16) < 0x045A ? 1 : 2;
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;

  const DWORD major = info.dwMajorVersion;
  const DWORD minor = info.dwMinorVersion;
  const bool workstation = info.wProductType == VER_NT_WORKSTATION;
  if (major <= 4) return 4;
  if (major == 5) {
    switch (minor) {
      case 0: return 3;
      case 1: return 6;
      case 2: return 5;
      default: return 0;
    }
  }
  if (major == 6 && minor == 0) return workstation ? 7 : 9;
  if (major == 6 && minor == 1) return workstation ? 8 : 9;
  if (!workstation) return 0;

  const TrueVersion version = AskTrueVersion();
  if (version.major == 6 && version.minor == 3) return 11;
  if (version.major == 6 && version.minor == 4) return 12;
  // Only the build separates the two systems that report 10.0: 19045 gives 12, 22000 gives 13.
  if (version.major == 10 && version.minor == 0) return version.build > 21995 ? 13 : 12;
  // Reached for 6.2 itself, and also when AskTrueVersion found nothing and left zeros.
  return 10;
}

int OsVersionIdOf(int windows_version, bool sixty_four_bit_processor) {
  int id = 0;
  switch (windows_version) {
    case 6: id = 1; break;
    case 7: id = 3; break;
    case 8: id = 5; break;
    case 9: id = 7; break;
    case 10: id = 9; break;
    case 11: id = 11; break;
    case 12: id = 13; break;
    case 13: id = 15; break;
    default: id = 0; break;
  }
  // Recognised codes map to odd numbers, leaving the next even one for 64-bit: code 12 gives 13 or
  // 14.
  return id + (sixty_four_bit_processor ? 1 : 0);
}

int GetOsVersionId() {
  // Thread-safe once-only initialisation; both facts are fixed for the run.
  static const int version = GetWindowsVersion();
  static const bool sixty_four_bit = SixtyFourBitProcessor();
  return OsVersionIdOf(version, sixty_four_bit);
}

bool GetFileVersionNumbers(const std::u16string& path, DWORD& high, DWORD& low) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &length) ||
      length < sizeof(VS_FIXEDFILEINFO))
    return false;
  // The record lies inside block, so its words are copied out before block is destroyed; the
  // failure returns above leave high and low untouched.
  high = info->dwFileVersionMS;
  low = info->dwFileVersionLS;
  return true;
}
