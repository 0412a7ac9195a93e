/*
 * Converts name text between UTF-8 octets and 16-bit units, with no state kept between calls. Both
 * decoders step through the input with Utf8NextCodePoint, which moves pos, and split code points
 * from U+10000 on into surrogate pairs. On bad input one refuses everything, while the other keeps
 * what came before it. The encoder joins the pairs again and can run without an output to find the
 * size first.
 */
#include "toolkit/names/utf8_units.h"

#include "toolkit/text/utf8_code_point.h"

int32_t Utf8ToUnits(const uint8_t* in, uint32_t length, char16_t* out, uint32_t limit) {
  if (in == nullptr && length != 0) return -1;
  uint32_t pos = 0;
  uint32_t written = 0;
  bool full = false;
  while (pos < length) {
    const int32_t cp = Utf8NextCodePoint(in, length, &pos);
    if (cp <= 0) return -1;
    const uint32_t units = cp >= 0x10000 ? 2 : 1;
    // Once a code point does not fit, later ones are dropped even if they would, so the output
    // stays a prefix of the text.
    if (full || written + units > limit) {
      full = true;  // keep validating the rest
      continue;
    }
    if (units == 1) {
      out[written++] = static_cast<char16_t>(cp);
    } else {
      // For U+1F600, v is 0xF600 and the pair is D83D DE00.
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      out[written++] = static_cast<char16_t>(0xD800 | (v >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
    }
  }
  return static_cast<int32_t>(written);
}

uint32_t Utf8PrefixToUnits(const uint8_t* in, uint32_t length, char16_t* out, uint32_t limit) {
  if (in == nullptr) return 0;
  uint32_t pos = 0;
  uint32_t written = 0;
  while (pos < length) {
    const int32_t cp = Utf8NextCodePoint(in, length, &pos);
    if (cp <= 0) break;
    if (cp >= 0x10000) {
      if (written + 2 > limit) break;
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      out[written++] = static_cast<char16_t>(0xD800 | (v >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
    } else {
      if (written + 1 > limit) break;
      out[written++] = static_cast<char16_t>(cp);
    }
  }
  return written;
}

int64_t UnitsToUtf8(const char16_t* units, size_t count, uint8_t* out) {
  int64_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return -1;
      // Undoes the split: D83D DE00 gives U+1F600, written as F0 9F 98 80. The extra step of i
      // skips the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return -1;
    }
    uint8_t b[4];
    int len;
    if (cp < 0x80) {
      b[0] = static_cast<uint8_t>(cp), len = 1;
    } else if (cp < 0x800) {
      b[0] = static_cast<uint8_t>(0xC0 | cp >> 6), b[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      len = 2;
    } else if (cp < 0x10000) {
      b[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
      b[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      len = 3;
    } else {
      b[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
      b[1] = static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
      b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      len = 4;
    }
    // On a later lone surrogate the octets already written here stay in out.
    if (out != nullptr) {
      for (int k = 0; k < len; ++k) out[n + k] = b[k];
    }
    n += len;
  }
  return n;
}
