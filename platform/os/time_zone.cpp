#include "platform/os/time_zone.h"

#include <time.h>

#include "platform/os/last_error.h"
#include "platform/os/system_info.h"

namespace {

constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
constexpr long long kTicksPerSecond = 10000000LL;

bool ToTm(const SYSTEMTIME& time, struct tm& out) {
  if (time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 || time.wDay > 31 || time.wHour > 23 ||
      time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999 || time.wYear < 1601)
    return false;
  out = {};
  out.tm_year = time.wYear - 1900;
  out.tm_mon = time.wMonth - 1;
  out.tm_mday = time.wDay;
  out.tm_hour = time.wHour;
  out.tm_min = time.wMinute;
  out.tm_sec = time.wSecond;
  return true;
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time) {
  struct tm fields;
  if (!system_time || !file_time || !ToTm(*system_time, fields)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long long seconds = static_cast<long long>(::timegm(&fields)) + kSecondsFrom1601To1970;
  unsigned long long ticks = static_cast<unsigned long long>(seconds) * kTicksPerSecond +
                             static_cast<unsigned long long>(system_time->wMilliseconds) * 10000ULL;
  file_time->dwLowDateTime = static_cast<DWORD>(ticks);
  file_time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* file_time) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long ticks = static_cast<unsigned long long>(now.tv_sec + kSecondsFrom1601To1970) * kTicksPerSecond +
                             static_cast<unsigned long long>(now.tv_nsec) / 100;
  file_time->dwLowDateTime = static_cast<DWORD>(ticks);
  file_time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

BOOL SystemTimeToTzSpecificLocalTime(const void* time_zone, const SYSTEMTIME* universal, SYSTEMTIME* local) {
  struct tm fields;
  if (time_zone || !universal || !local || !ToTm(*universal, fields)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  time_t seconds = ::timegm(&fields);
  struct tm out;
  ::tzset();
  if (!::localtime_r(&seconds, &out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  local->wYear = static_cast<WORD>(out.tm_year + 1900);
  local->wMonth = static_cast<WORD>(out.tm_mon + 1);
  local->wDayOfWeek = static_cast<WORD>(out.tm_wday);
  local->wDay = static_cast<WORD>(out.tm_mday);
  local->wHour = static_cast<WORD>(out.tm_hour);
  local->wMinute = static_cast<WORD>(out.tm_min);
  local->wSecond = static_cast<WORD>(out.tm_sec);
  local->wMilliseconds = universal->wMilliseconds;
  return TRUE;
}
