#include "platform/os/system_info.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace os {
namespace {

struct VersionNumbers {
  DWORD major;
  DWORD minor;
  DWORD build;
};

bool ParseDword(std::string_view text, DWORD& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// A "major.minor.build" setting; a malformed value falls back to the default.
VersionNumbers VersionSetting(std::string_view name, VersionNumbers fallback) {
  const std::string text = Setting(name, "");
  if (text.empty()) return fallback;
  std::string_view view = text;
  VersionNumbers parsed{};
  auto first = view.find('.');
  auto second = first == std::string_view::npos ? first : view.find('.', first + 1);
  if (second != std::string_view::npos && ParseDword(view.substr(0, first), parsed.major) &&
      ParseDword(view.substr(first + 1, second - first - 1), parsed.minor) &&
      ParseDword(view.substr(second + 1), parsed.build))
    return parsed;
  os::layer_log::Warn("os: setting {} is not major.minor.build: \"{}\"", name, text);
  return fallback;
}

WORD Architecture() {
  return static_cast<WORD>(SettingNumber("processor_architecture", PROCESSOR_ARCHITECTURE_AMD64));
}

// The current time in calendar fields, local or UTC by `convert`.
void CalendarNow(SYSTEMTIME* time, std::tm* (*convert)(const time_t*, std::tm*)) {
  if (!time) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm fields{};
  convert(&now.tv_sec, &fields);
  time->wYear = static_cast<WORD>(fields.tm_year + 1900);
  time->wMonth = static_cast<WORD>(fields.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  time->wDay = static_cast<WORD>(fields.tm_mday);
  time->wHour = static_cast<WORD>(fields.tm_hour);
  time->wMinute = static_cast<WORD>(fields.tm_min);
  time->wSecond = static_cast<WORD>(fields.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

// Year, month and day of a count of days since 1970-01-01 (proleptic
// Gregorian calendar; negative counts are days before 1970).
void CivilFromDays(long long days, long long& year, unsigned& month, unsigned& day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  year = static_cast<long long>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

bool IsSixtyFourBitArchitecture(WORD architecture) {
  return architecture == PROCESSOR_ARCHITECTURE_AMD64 || architecture == PROCESSOR_ARCHITECTURE_IA64 ||
         architecture == PROCESSOR_ARCHITECTURE_ALPHA64;
}

}  // namespace os

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto version = os::VersionSetting("windows_version", {6, 2, 9200});
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = static_cast<DWORD>(os::SettingNumber("windows_platform", VER_PLATFORM_WIN32_NT));
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wProductType = static_cast<BYTE>(os::SettingNumber("windows_product_type", VER_NT_WORKSTATION));
    ex->wSuiteMask = ex->wProductType == VER_NT_WORKSTATION ? 0x0100 : 0;  // single-user terminal services
    ex->wReserved = 0;
  }
  return TRUE;
}

void RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  const auto version = os::VersionSetting("nt_version", {10, 0, 19045});
  if (major) *major = version.major;
  if (minor) *minor = version.minor;
  if (build) *build = (version.build & 0xFFFFu) | 0xF0000000u;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  const WORD architecture = os::Architecture();
  const bool wide = os::IsSixtyFourBitArchitecture(architecture);
  long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (processors < 1) processors = 1;
  if (processors > 64) processors = 64;
  info->u.s.wProcessorArchitecture = architecture;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(wide ? static_cast<UINT_PTR>(0x00007FFFFFFEFFFFull) : UINT_PTR{0x7FFEFFFF});
  info->dwActiveProcessorMask = processors == 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << processors) - 1;
  info->dwNumberOfProcessors = static_cast<DWORD>(processors);
  info->dwProcessorType = architecture == PROCESSOR_ARCHITECTURE_AMD64   ? 8664
                          : architecture == PROCESSOR_ARCHITECTURE_INTEL ? 586
                          : architecture == PROCESSOR_ARCHITECTURE_IA64  ? 2200
                                                                         : 0;
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
}

BOOL IsWow64Process(HANDLE /*process*/, BOOL* wow64) {
  if (!wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The registry's views read the same setting; a test that picks an x86
  // processor sets it to 0 as well.
  *wow64 = os::SettingNumber("wow64", 1) != 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free) {
  std::string host = ".";
  if (directory) {
    auto mapped = os::HostPath(directory);
    if (!mapped) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    host = *mapped;
  }
  struct statvfs fs;
  if (::statvfs(host.c_str(), &fs) != 0) {
    const int err = errno;
    os::layer_log::Info("os: no free-space answer for {}: {}", directory ? os::Utf16ToUtf8(directory) : ".",
                 std::strerror(err));
    SetLastError(os::WinErrorFromErrno(err, ERROR_PATH_NOT_FOUND));
    return FALSE;
  }
  const ULONGLONG unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  if (free_to_caller) free_to_caller->QuadPart = static_cast<ULONGLONG>(fs.f_bavail) * unit;
  if (total) total->QuadPart = static_cast<ULONGLONG>(fs.f_blocks) * unit;
  if (total_free) total_free->QuadPart = static_cast<ULONGLONG>(fs.f_bfree) * unit;
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* time) { os::CalendarNow(time, &::localtime_r); }

void GetSystemTime(SYSTEMTIME* time) { os::CalendarNow(time, &::gmtime_r); }

BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time) {
  if (!file_time || !system_time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ULONGLONG ticks = (static_cast<ULONGLONG>(file_time->dwHighDateTime) << 32) | file_time->dwLowDateTime;
  if (ticks >> 63) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
  const long long seconds = static_cast<long long>(ticks / 10000000) - kSecondsFrom1601To1970;
  const long long days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const long long in_day = seconds - days * 86400;
  long long year = 0;
  unsigned month = 0, day = 0;
  os::CivilFromDays(days, year, month, day);
  system_time->wYear = static_cast<WORD>(year);
  system_time->wMonth = static_cast<WORD>(month);
  system_time->wDay = static_cast<WORD>(day);
  system_time->wDayOfWeek = static_cast<WORD>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  system_time->wHour = static_cast<WORD>(in_day / 3600);
  system_time->wMinute = static_cast<WORD>(in_day / 60 % 60);
  system_time->wSecond = static_cast<WORD>(in_day % 60);
  system_time->wMilliseconds = static_cast<WORD>(ticks / 10000 % 1000);
  return TRUE;
}
