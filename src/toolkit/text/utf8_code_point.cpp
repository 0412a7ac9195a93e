/*
 * Decodes one code point: the lead byte selects the number of continuation octets, its own payload
 * bits and the smallest legal value, then each octet adds six bits.
 */
#include "toolkit/text/utf8_code_point.h"

int32_t Utf8NextCodePoint(const uint8_t* in, uint32_t length, uint32_t* pos) {
  const uint32_t i = *pos;
  const uint8_t b0 = in[i];
  uint32_t need;
  uint32_t cp;
  uint32_t min;
  if (b0 < 0x80) {
    *pos = i + 1;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return -1;  // continuation octet, C0, C1, F5 to FF
  }
  // Cannot wrap, because *pos is below length.
  if (length - i - 1 < need) return -1;
  for (uint32_t k = 1; k <= need; ++k) {
    const uint8_t b = in[i + k];
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3F);
  }
  // E0 80 80 gets this far and decodes to 0, below its minimum of 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *pos = i + 1 + need;
  return static_cast<int32_t>(cp);
}
