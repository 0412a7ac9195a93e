#include "toolkit/schema/escape_dots.h"

#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

bool needsEscape(const char16_t* s, size_t i) {
  return s[i] == u'.' && (i == 0 || s[i - 1] != U_ESCAPE_DELIMITER[0]);
}

}  // namespace

int32_t escapeDots(char16_t* s, size_t capacity) {
  const size_t len = SEC_unilen(s);
  size_t extra = 0;
  for (size_t i = 0; i < len; ++i) extra += needsEscape(s, i);
  if (len + extra + 1 > capacity) return VRIQ_ERR_BUFFER_TOO_SMALL;
  // From the back, so that every unit is read before its place is written.
  s[len + extra] = 0;
  for (size_t i = len; i-- > 0 && extra > 0;) {
    const bool escape = needsEscape(s, i);
    s[i + extra] = s[i];
    if (escape) s[i + --extra] = U_ESCAPE_DELIMITER[0];
  }
  return 0;
}
