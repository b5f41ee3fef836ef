/*
 * Checks what the Windows calls report about version, processor, disk space and time, against
 * fixed values or against the host's own statvfs and clock functions. Overrides of settings are
 * shared by the whole process, so ScopedSetting ties each one to a scope and removes it at the
 * end, which keeps one test's values out of the next.
 */
#include "platform/os/system_info.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/os/last_error.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"

namespace {

// Sets a setting for one test and removes it afterwards.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) { os::OverrideSetting(name_, value); }
  // This removes the override and does not bring back an earlier one, so two nested scopes for the
  // same name would leave it unset once the inner one ends.
  ~ScopedSetting() { os::OverrideSetting(name_, std::nullopt); }

 private:
  std::string name_;
};

TEST(WindowsVersion, DefaultsAreWindows10SeenWithoutManifest) {
  OSVERSIONINFOEXW ex{};
  // The caller states the structure size before the call. The larger size tells GetVersionExW that
  // the extended fields, such as wProductType, are there to fill.
  ex.dwOSVersionInfoSize = sizeof(ex);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  // A program without a manifest is told 6.2 build 9200, while RtlGetNtVersionNumbers below gives
  // 10.0 build 19045.
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 2u);
  EXPECT_EQ(ex.dwBuildNumber, 9200u);
  EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(ex.szCSDVersion[0], 0);

  // minor starts at 7 so that the expected 0 proves the call wrote it.
  DWORD major = 0, minor = 7, build = 0;
  RtlGetNtVersionNumbers(&major, &minor, &build);
  EXPECT_EQ(major, 10u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(build & 0xFFFF, 19045u);
  EXPECT_EQ(build & 0xF0000000u, 0xF0000000u);  // Windows' flag bits, which callers mask

  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof(plain);
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwMajorVersion, 6u);
}

TEST(WindowsVersion, SettingsChangeWhatTheProgramSees) {
  // The two version settings are independent: windows_version feeds GetVersionExW and nt_version
  // feeds RtlGetNtVersionNumbers. The build 67766222 does not fit in 16 bits, so GetVersionExW
  // must pass it on whole.
  ScopedSetting version("windows_version", "4.10.67766222");
  ScopedSetting platform("windows_platform", "1");
  ScopedSetting product("windows_product_type", "3");
  ScopedSetting nt("nt_version", "10.0.22631");
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof(ex);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 4u);
  EXPECT_EQ(ex.dwMinorVersion, 10u);
  EXPECT_EQ(ex.dwBuildNumber, 67766222u);
  EXPECT_EQ(ex.dwPlatformId, 1u);
  EXPECT_EQ(ex.wProductType, VER_NT_SERVER);
  DWORD build = 0;
  RtlGetNtVersionNumbers(nullptr, nullptr, &build);
  EXPECT_EQ(build & 0xFFFF, 22631u);
}

TEST(WindowsVersion, MalformedSettingsAndSizesFail) {
  {
    // A malformed value is dropped as a whole: the 10 before the bad part is not used, and the
    // default 6.2.9200 applies.
    ScopedSetting version("windows_version", "10.x");
    OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof(plain);
    ASSERT_TRUE(GetVersionExW(&plain));
    EXPECT_EQ(plain.dwMajorVersion, 6u);  // the default
    EXPECT_EQ(plain.dwBuildNumber, 9200u);
  }
  OSVERSIONINFOW wrong{};
  // This size matches neither of the two structures, so the call must refuse it.
  wrong.dwOSVersionInfoSize = sizeof(wrong) - 4;
  EXPECT_FALSE(GetVersionExW(&wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Processor, ArchitectureAndWow64Agree) {
  struct Case {
    const char* architecture;  // nullptr: the default
    WORD expected;
    BOOL wow64;
  };
  const Case cases[] = {
      {nullptr, PROCESSOR_ARCHITECTURE_AMD64, TRUE},
      {"0", PROCESSOR_ARCHITECTURE_INTEL, TRUE},  // WOW64 is a setting of its own
      {"6", PROCESSOR_ARCHITECTURE_IA64, TRUE},
      {"12", PROCESSOR_ARCHITECTURE_ARM64, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // The optional creates an override only for cases that name a value, and its end with each
    // pass lets the next one start from the default.
    std::optional<ScopedSetting> setting;
    if (c.architecture) setting.emplace("processor_architecture", c.architecture);
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.u.s.wProcessorArchitecture, c.expected);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_EQ(info.dwPageSize, 4096u);
    // 7 is neither TRUE nor FALSE, so an output left untouched would fail the comparison.
    BOOL wow64 = 7;
    ASSERT_TRUE(IsWow64Process(reinterpret_cast<HANDLE>(-1), &wow64));
    EXPECT_EQ(wow64, c.wow64);
  }
  ScopedSetting off("wow64", "0");
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(nullptr, &wow64));
  EXPECT_EQ(wow64, FALSE);
  EXPECT_FALSE(IsWow64Process(nullptr, nullptr));
  EXPECT_TRUE(os::IsSixtyFourBitArchitecture(PROCESSOR_ARCHITECTURE_ALPHA64));
  EXPECT_FALSE(os::IsSixtyFourBitArchitecture(PROCESSOR_ARCHITECTURE_ARM64));
}

TEST(DiskSpace, DrivesAnswerForTheirHostFolders) {
  testsupport::TempPrefix prefix;
  ULARGE_INTEGER free_to_caller{}, total{}, total_free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &free_to_caller, &total, &total_free));
  struct statvfs fs;
  ASSERT_EQ(statvfs(prefix.host().c_str(), &fs), 0);
  // statvfs counts f_blocks in units of f_frsize; the cast widens the count before the
  // multiplication.
  EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(fs.f_blocks) * fs.f_frsize);
  EXPECT_GT(free_to_caller.QuadPart, 0u);
  // The caller's share can be smaller than the total free space, since file systems may reserve
  // blocks for the superuser.
  EXPECT_LE(free_to_caller.QuadPart, total_free.QuadPart);
  EXPECT_LE(total_free.QuadPart, total.QuadPart);

  ULARGE_INTEGER root_total{};
  // Z: stands for the host's root folder, and outputs the caller does not want may be null.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"Z:\\", nullptr, &root_total, nullptr));
  ASSERT_EQ(statvfs("/", &fs), 0);
  EXPECT_EQ(root_total.QuadPart, static_cast<ULONGLONG>(fs.f_blocks) * fs.f_frsize);
  EXPECT_TRUE(GetDiskFreeSpaceExW(nullptr, &free_to_caller, nullptr, nullptr));

  for (const char16_t* missing : {u"Q:\\", u":\\", u"C:\\no\\such\\folder\\"}) {
    // Clearing the error first shows that the code read below comes from this call.
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceExW(missing, &free_to_caller, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
}

// Treats the fields as UTC whatever TZ says, and drops the milliseconds. Given a local time, the
// result is therefore off by the zone's shift, which the test below measures.
time_t AsUtcSeconds(const SYSTEMTIME& t) {
  std::tm fields{};
  fields.tm_year = t.wYear - 1900;
  fields.tm_mon = t.wMonth - 1;
  fields.tm_mday = t.wDay;
  fields.tm_hour = t.wHour;
  fields.tm_min = t.wMinute;
  fields.tm_sec = t.wSecond;
  return timegm(&fields);
}

TEST(Clock, SystemTimeIsUtcAndLocalTimeFollowsTheZone) {
  const char* old_tz = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old_tz ? std::optional<std::string>(old_tz) : std::nullopt;
  // POSIX zone offsets are positive to the west, hence the minus sign for a zone east of UTC.
  setenv("TZ", "XST-8", 1);  // eight hours east of UTC, no daylight saving
  tzset();
  const time_t before = time(nullptr);
  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  const time_t after = time(nullptr);
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  EXPECT_GE(AsUtcSeconds(utc), before);
  EXPECT_LE(AsUtcSeconds(utc), after);
  const time_t shift = AsUtcSeconds(local) - AsUtcSeconds(utc);
  // The two clock readings may fall in different seconds, so the shift of 28800 gets one second of
  // leeway.
  EXPECT_GE(shift, 8 * 3600 - 1);
  EXPECT_LE(shift, 8 * 3600 + 1);
  EXPECT_LT(utc.wMilliseconds, 1000);
  std::tm fields{};
  const time_t seconds = AsUtcSeconds(utc);
  gmtime_r(&seconds, &fields);
  EXPECT_EQ(utc.wDayOfWeek, fields.tm_wday);
}

TEST(Clock, FileTimesBecomeUtcCalendarFields) {
  struct Case {
    ULONGLONG ticks;
    SYSTEMTIME expected;  // year, month, day of week, day, hour, minute, second, ms
  };
  // Ticks are 100 ns steps since the start of 1601. 116444736000000000 of them are 11644473600
  // seconds and reach 1970; 10000000 fewer give the last second of 1969. In the 2024 case the
  // final 7890000 ticks are the 789 ms. Weekdays count from Sunday as 0.
  const Case cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {116444735990000000ull, {1969, 12, 3, 31, 23, 59, 59, 0}},
      {133536836967890000ull, {2024, 2, 4, 29, 12, 34, 56, 789}},
      {2650467743999990000ull, {9999, 12, 5, 31, 23, 59, 59, 999}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    FILETIME ft{static_cast<DWORD>(c.ticks), static_cast<DWORD>(c.ticks >> 32)};
    SYSTEMTIME t{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &t));
    EXPECT_EQ(t.wYear, c.expected.wYear);
    EXPECT_EQ(t.wMonth, c.expected.wMonth);
    EXPECT_EQ(t.wDayOfWeek, c.expected.wDayOfWeek);
    EXPECT_EQ(t.wDay, c.expected.wDay);
    EXPECT_EQ(t.wHour, c.expected.wHour);
    EXPECT_EQ(t.wMinute, c.expected.wMinute);
    EXPECT_EQ(t.wSecond, c.expected.wSecond);
    EXPECT_EQ(t.wMilliseconds, c.expected.wMilliseconds);
  }
  // With the top bit of the high half set, the time is beyond what the call converts.
  FILETIME too_far{0, 0x80000000u};
  SYSTEMTIME t{};
  EXPECT_FALSE(FileTimeToSystemTime(&too_far, &t));
}

}  // namespace
