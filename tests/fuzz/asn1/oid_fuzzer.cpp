// Object identifier text on arbitrary input: a result is always a terminated text in braces
// within the room, and the bounded form never reads past the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/oid/oid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buf(data, data + size);
  const uint8_t* p = buf.empty() ? nullptr : buf.data();
  for (uint32_t room : {256u, 300u}) {
    std::vector<char16_t> text(room, u'#');
    if (QASN1_decode_OID_UnicodeLen(p, static_cast<uint32_t>(size), text.data(), room) != 0)
      continue;
    if (text[0] != u'{') __builtin_trap();
    uint32_t n = 0;
    while (n < room && text[n] != 0) ++n;
    if (n == room || n < 4 || text[n - 1] != u'}') __builtin_trap();
    for (uint32_t i = 1; i + 1 < n; ++i)
      if (text[i] != u' ' && (text[i] < u'0' || text[i] > u'9')) __builtin_trap();
  }
  return 0;
}
