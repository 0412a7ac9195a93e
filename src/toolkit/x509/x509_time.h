#ifndef VRIQ_TOOLKIT_X509_X509_TIME_H
#define VRIQ_TOOLKIT_X509_X509_TIME_H

// Broken-down UTC time (month 0-11, years since 1900) to seconds since 1970-01-01.

#include <cstdint>
#include <ctime>

// Gregorian calendar, every day 86400 seconds. Times before 1970 give 0; a month above 11
// adds no month days; day 0 counts one day back.
int64_t UTCTMtoSeconds(const struct tm& time);

// The same into 32 bits: before 1970 (or a sum below 0) gives 0, past 0x7FFFFFFF saturates.
void UTCTMtoUTCTime(const struct tm* time, uint32_t* seconds);

inline constexpr uint32_t kMaxSeconds32 = 0x7FFFFFFF;

#endif
