#include "toolkit/text/utf8.h"

#include <cstring>

#include "toolkit/text/utf8_code_point.h"

namespace {

// Sequence length by lead byte - 0x80.
const uint8_t ldap_utf8_lentab[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80-0xBF
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,                     // 0xC0-0xDF
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,   // 0xE0-0xEF
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 0, 0};  // 0xF0-0xFF

// Bits that a second byte must have for a lead (by lead & 0x1F) not to be overlong.
constexpr uint8_t ldap_utf8_mintab(uint8_t index) {
  switch (index) {
    case 0:
      return 0x20;  // E0: three bytes from U+0800
    case 16:
      return 0x30;  // F0: four bytes from U+10000
    case 24:
      return 0x38;
    case 28:
      return 0x3C;
    case 30:
    case 31:
      return 0x00;
    default:
      return 0x80;
  }
}

// Surrogate code points have no UTF-8 form; decoding them would also let a pair of them
// stand in for a character outside the BMP.
bool isSurrogate(uint32_t v) { return v >= 0xD800 && v <= 0xDFFF; }

int32_t leadLength(uint8_t lead) { return lead < 0x80 ? 1 : ldap_utf8_lentab[lead - 0x80]; }

// Converts `length` bytes.
int32_t convert(char16_t* out, const uint8_t* in, uint32_t length, int32_t n) {
  if (out != nullptr && n <= 0) return 0;
  int32_t count = 0;
  uint32_t i = 0;
  while (i < length) {
    if (out != nullptr && count >= n) return count;  // cut, no room for a terminator
    const int32_t value = Utf8NextCodePoint(in, length, &i);
    if (value <= 0) return -1;      // malformed, or a zero unit that would cut the text short
    if (value > 0xFFFF) return -1;  // outside the BMP: no single unit holds it
    if (out != nullptr) out[count] = static_cast<char16_t>(value);
    ++count;
  }
  if (out != nullptr && count < n) out[count] = 0;
  return count;
}

}  // namespace

int32_t ldap_x_utf8_charlen(const char* p) { return leadLength(static_cast<uint8_t>(*p)); }

int32_t ldap_x_utf8_charlen2(const char* p) {
  const uint8_t lead = static_cast<uint8_t>(p[0]);
  int32_t len = leadLength(lead);
  if (len >= 3 && (static_cast<uint8_t>(p[1]) & ldap_utf8_mintab(lead & 0x1F)) == 0) return 0;
  return len;
}

int32_t utf8s_to_unicodeStr(char16_t* out, const char* in, int32_t n) {
  const char* text = in != nullptr ? in : "";
  return convert(out, reinterpret_cast<const uint8_t*>(text),
                 static_cast<uint32_t>(std::strlen(text)), n);
}

int32_t utf8s_to_unicodeStrLen(char16_t* out, const char* in, uint32_t length, int32_t n) {
  if (in == nullptr) length = 0;
  return convert(out, reinterpret_cast<const uint8_t*>(in), length, n);
}

int32_t unicode_to_utf8(char* out, char16_t unit, int32_t room) {
  if (isSurrogate(unit)) return 0;
  const int32_t need = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  if (out == nullptr) return need;
  if (need > room) return 0;
  if (need == 1) {
    out[0] = static_cast<char>(unit);
  } else if (need == 2) {
    out[0] = static_cast<char>(0xC0 | (unit >> 6));
    out[1] = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out[0] = static_cast<char>(0xE0 | (unit >> 12));
    out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
  }
  return need;
}

int32_t unicodeStr_to_utf8s(char* out, const char16_t* in, int32_t room) {
  const char16_t* s = in != nullptr ? in : u"";
  int32_t used = 0;
  for (const char16_t* u = s; *u; ++u)
    if (isSurrogate(*u)) return -1;
  if (out == nullptr) {
    for (; *s; ++s) used += unicode_to_utf8(nullptr, *s, 0);
    return used;
  }
  if (room <= 0) return 0;
  for (; *s; ++s) {
    const int32_t n = unicode_to_utf8(out + used, *s, room - used);
    if (n == 0) {
      std::memset(out + used, 0, static_cast<size_t>(room - used));
      return room;
    }
    used += n;
  }
  if (used < room) out[used] = 0;
  return used;
}
