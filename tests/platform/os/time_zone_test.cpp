#include "platform/os/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/system_info.h"

namespace {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) old_ = old;
    had_ = old != nullptr;
    ::setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(TimeZone, UtcFieldsRoundTripAndBecomeLocal) {
  SYSTEMTIME utc{2023, 6, 0, 11, 23, 30, 5, 250};
  FILETIME file_time{};
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &file_time));
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&file_time, &back));
  EXPECT_EQ(back.wYear, 2023);
  EXPECT_EQ(back.wDay, 11);
  EXPECT_EQ(back.wHour, 23);
  EXPECT_EQ(back.wMilliseconds, 250);

  ScopedTimeZone zone("Asia/Shanghai");  // UTC+8, no summer time
  SYSTEMTIME local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  EXPECT_EQ(local.wDay, 12);  // past midnight there
  EXPECT_EQ(local.wHour, 7);
  EXPECT_EQ(local.wDayOfWeek, 1);  // Monday, 12 June 2023

  SYSTEMTIME bad{2023, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &file_time));
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  EXPECT_GT(now.dwHighDateTime, file_time.dwHighDateTime);
}

}  // namespace
