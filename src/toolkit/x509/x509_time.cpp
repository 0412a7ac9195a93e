/*
 * Converts a UTC calendar time to seconds by summing whole days from years, leap days and month
 * offsets, then clamps the sum for the 32-bit form.
 */
#include "toolkit/x509/x509_time.h"

namespace {

bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Leap years in [1, year).
int64_t leapsBefore(int64_t year) {
  const int64_t y = year - 1;
  return y / 4 - y / 100 + y / 400;
}

constexpr int64_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

int64_t UTCTMtoSeconds(const struct tm& time) {
  const int64_t year = static_cast<int64_t>(time.tm_year) + 1900;
  if (year < 1970) return 0;
  // For 2000 this is 365 * 30 + 484 - 477 = 10957 days.
  int64_t days = 365 * (year - 1970) + leapsBefore(year) - leapsBefore(1970);
  if (time.tm_mon >= 0 && time.tm_mon <= 11) {
    days += kDaysBeforeMonth[time.tm_mon];
    // From March on, a leap year's extra day has passed: 1 March 2000 adds 59 + 1.
    if (time.tm_mon >= 2 && isLeap(year)) ++days;
  }
  const int64_t seconds = (days + time.tm_mday - 1) * 86400 + static_cast<int64_t>(time.tm_hour) * 3600 +
                          static_cast<int64_t>(time.tm_min) * 60 + time.tm_sec;
  return seconds < 0 ? 0 : seconds;
}

void UTCTMtoUTCTime(const struct tm* time, uint32_t* seconds) {
  if (seconds == nullptr) return;
  *seconds = 0;
  if (time == nullptr) return;
  const int64_t s = UTCTMtoSeconds(*time);
  *seconds = s > kMaxSeconds32 ? kMaxSeconds32 : static_cast<uint32_t>(s);
}
