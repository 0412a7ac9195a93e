#include <cstring>

#include "toolkit/asn1/qasn1.h"

namespace {

constexpr uint8_t kUtcTime = 23;
constexpr uint8_t kGeneralizedTime = 24;
// The fixed forms read at most this many octets (the digits of a GeneralizedTime).
constexpr uint32_t kFixedAvailable = 16;

// Both octets must be readable; timeDigits has checked this for elements.
bool twoDigits(const uint8_t* p, int* out) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
  *out = (p[0] - '0') * 10 + (p[1] - '0');
  return true;
}

// By these rules 2000 and 2024 are leap years, 1900 is not.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month0 counts from 0 and indexes the table, so it must already be known to lie in 0 to 11.
int daysInMonth(int year, int month0) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month0 == 1 && isLeap(year) ? 29 : days[month0];
}

// MMDDHHMMSS after the year, checked against the ranges of a calendar time.
bool readRest(const uint8_t* p, int fullYear, struct tm* t) {
  int mon, day, hour, min, sec;
  if (!twoDigits(p, &mon) || !twoDigits(p + 2, &day) || !twoDigits(p + 4, &hour) ||
      !twoDigits(p + 6, &min) || !twoDigits(p + 8, &sec))
    return false;
  // The month is tested before daysInMonth uses it as an index. The day limit follows month and
  // year, so 29 February passes for 2024 and fails for 2023. Second 60 is refused.
  if (mon < 1 || mon > 12 || day < 1 || day > daysInMonth(fullYear, mon - 1) || hour > 23 ||
      min > 59 || sec > 59)
    return false;
  // Stored only after all fields have passed, shifted to what struct tm expects: months from 0 and
  // years from 1900, so 2024 becomes 124.
  t->tm_mon = mon - 1;
  t->tm_mday = day;
  t->tm_hour = hour;
  t->tm_min = min;
  t->tm_sec = sec;
  t->tm_year = fullYear - 1900;
  return true;
}

bool readGeneralizedDigits(const uint8_t* p, struct tm* t) {
  int hi, lo;
  if (!twoDigits(p, &hi) || !twoDigits(p + 2, &lo)) return false;
  // The year comes as two pairs: 20 and 24 give 20 * 100 + 24 = 2024.
  return readRest(p + 4, hi * 100 + lo, t);
}

// Header of a time element; the digits read must lie within `available`, the element's
// contents must hold them, but the rest of the element need not be given.
bool timeDigits(const uint8_t* element, uint32_t available, const uint8_t** digits,
                uint32_t* count) {
  if (element == nullptr || available < 2) return false;
  const uint8_t id = element[0];
  if (id != kUtcTime && id != kGeneralizedTime) return false;
  // YYMMDDHHMMSS has 12 digits, and the four-digit year makes it 14. Seconds are thus required in
  // both forms.
  const uint32_t need = id == kUtcTime ? 12 : 14;
  uint32_t header = 2, length = element[1];
  if (length >= 0x80) {
    // A long-form length is accepted like everywhere else; its value only has to cover the digits.
    uint32_t k = length & 0x7F;
    // k == 0 is the indefinite form, which a primitive time cannot have, and more than four octets
    // would not fit the 32-bit length. The last test makes the length octets readable.
    if (k == 0 || k > 4 || available < 2 + k) return false;
    length = 0;
    for (uint32_t i = 0; i < k; ++i) length = (length << 8) | element[2 + i];
    header = 2 + k;
  }
  // The subtraction cannot wrap, since header was kept within available above. A UTCTime of length
  // 13 needs only 14 available octets, 2 of header and 12 digits; its closing Z may lie outside.
  if (length < need || available - header < need) return false;
  *digits = element + header;
  *count = need;
  return true;
}

bool decodeTime(const uint8_t* element, uint32_t available, struct tm* t) {
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  if (!timeDigits(element, available, &d, &n)) return false;
  // The digit count tells the forms apart: 14 only comes from a GeneralizedTime.
  if (n == 14) return readGeneralizedDigits(d, t);
  int yy;
  if (!twoDigits(d, &yy)) return false;
  // Two-digit years turn over at 50: 49 becomes 2049 and 50 becomes 1950.
  return readRest(d + 2, yy < 50 ? 2000 + yy : 1900 + yy, t);
}

// Holds for 0 to 99 only; a larger value would produce a character that is not a digit.
void put2(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>('0' + v / 10);
  p[1] = static_cast<uint8_t>('0' + v % 10);
}

// Ordering of two decoded times, field by field from the year down.
int32_t order(const struct tm& a, const struct tm& b) {
  const int fa[6] = {a.tm_year, a.tm_mon, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec};
  const int fb[6] = {b.tm_year, b.tm_mon, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec};
  // The first field that differs decides, so the arrays must run from the most to the least
  // significant field.
  for (int i = 0; i < 6; ++i) {
    if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

int32_t QASN1_DecodeTimeLen(struct tm* time, const uint8_t* element, uint32_t available) {
  if (time == nullptr) return -1;
  // Read in place (a local copied whole would stall on its fields just written), cleared
  // again when the time does not decode.
  std::memset(time, 0, sizeof *time);
  if (!decodeTime(element, available, time)) {
    std::memset(time, 0, sizeof *time);
    return -1;
  }
  return 0;
}

// The bound of 16 covers a two-octet header and 14 digits, so the caller's memory must hold that
// many octets. A GeneralizedTime with a long-form length does not fit it and gives -1.
int32_t QASN1_DecodeTime(struct tm* time, const uint8_t* element) {
  return QASN1_DecodeTimeLen(time, element, kFixedAvailable);
}

// No length is passed, so the caller must provide 14 readable octets.
int32_t QASN1_GeneralizedTime(struct tm* time, const uint8_t* digits) {
  if (time == nullptr) return -1;
  std::memset(time, 0, sizeof *time);
  struct tm t {};
  if (digits == nullptr || !readGeneralizedDigits(digits, &t)) return -1;
  *time = t;
  return 0;
}

uint8_t* QASN1_EncodeTime(uint32_t identifier, const struct tm* time, uint8_t* output) {
  if (time == nullptr || output == nullptr) return nullptr;
  if (identifier != kUtcTime && identifier != kGeneralizedTime) return nullptr;
  const struct tm& t = *time;
  const long year = 1900L + t.tm_year;
  // A UTCTime holds 1950 to 2049 only; another year would read back as a different one.
  const bool utc = identifier == kUtcTime;
  if ((utc && (year < 1950 || year > 2049)) || year < 0 || year > 9999 || t.tm_mon < 0 ||
      t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour < 0 || t.tm_hour > 23 ||
      t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59)
    return nullptr;
  // The length octet counts the digits and the Z: 12 + 1 = 13 for UTCTime, 14 + 1 = 15 for
  // GeneralizedTime. The output needs room for two octets more.
  uint8_t* p = output;
  *p++ = static_cast<uint8_t>(identifier);
  if (utc) {
    *p++ = 13;
  } else {
    *p++ = 15;
    put2(p, static_cast<int>(year / 100));
    p += 2;
  }
  // The century, if any, is already written and p has moved past it, so both forms share these
  // offsets. For 2024 a GeneralizedTime has 20 before this 24, a UTCTime has the 24 alone.
  put2(p, static_cast<int>(year % 100));
  put2(p + 2, t.tm_mon + 1);
  put2(p + 4, t.tm_mday);
  put2(p + 6, t.tm_hour);
  put2(p + 8, t.tm_min);
  put2(p + 10, t.tm_sec);
  // Z marks the time as UTC; the fields are written without conversion, so the caller must supply
  // them in UTC.
  p[12] = 'Z';
  return output;
}

int32_t QASN1_CompareTimeLen(const uint8_t* a, uint32_t aAvailable, const uint8_t* b,
                             uint32_t bAvailable) {
  struct tm ta {
  }, tb{};
  // The first time is decoded first, so two unreadable times give -1.
  if (!decodeTime(a, aAvailable, &ta)) return -1;
  if (!decodeTime(b, bAvailable, &tb)) return 1;
  return order(ta, tb);
}

int32_t QASN1_CompareTime(const uint8_t* a, const uint8_t* b) {
  return QASN1_CompareTimeLen(a, kFixedAvailable, b, kFixedAvailable);
}

int32_t QASN1_IsExpiredLen(const uint8_t* notBefore, uint32_t notBeforeAvailable,
                           const uint8_t* notAfter, uint32_t notAfterAvailable,
                           const uint8_t* current, uint32_t currentAvailable) {
  // Both ends belong to the range, since a current time equal to a bound compares as 0. A current
  // time that does not decode compares as -1 and gives 1 here.
  if (QASN1_CompareTimeLen(current, currentAvailable, notBefore, notBeforeAvailable) < 0) return 1;
  if (QASN1_CompareTimeLen(current, currentAvailable, notAfter, notAfterAvailable) > 0) return 1;
  return 0;
}

// Each of the three elements is read under the fixed bound, so the memory behind each must hold 16
// octets.
int32_t QASN1_IsExpired(const uint8_t* notBefore, const uint8_t* notAfter, const uint8_t* current) {
  return QASN1_IsExpiredLen(notBefore, kFixedAvailable, notAfter, kFixedAvailable, current,
                            kFixedAvailable);
}
