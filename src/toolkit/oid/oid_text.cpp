#include "toolkit/oid/oid_text.h"

#include "vriq/vriq_codes.h"

namespace {

constexpr uint8_t kObjectIdentifier = 0x06;
// Contents octets a text form exists for; 15 octets hold at most 105 bits per arc.
constexpr uint32_t kMaxContents = 15;
// The text stops this many characters before the end of the room.
constexpr uint32_t kReserve = 16;

using Arc = unsigned __int128;

// Decimal digits of v, most significant first; returns the count (1 to 39).
uint32_t toDecimal(Arc v, char16_t* digits) {
  char16_t reversed[40];
  uint32_t n = 0;
  if ((v >> 64) == 0) {  // nearly every arc: 64-bit division, not the 128-bit call
    uint64_t w = static_cast<uint64_t>(v);
    do {
      reversed[n++] = static_cast<char16_t>(u'0' + static_cast<unsigned>(w % 10));
      w /= 10;
    } while (w != 0);
    for (uint32_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
  }
  do {
    reversed[n++] = static_cast<char16_t>(u'0' + static_cast<unsigned>(v % 10));
    v /= 10;
  } while (v != 0);
  for (uint32_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  return n;
}

class TextOut {
 public:
  TextOut(char16_t* text, uint32_t room) : text_(text), room_(room) {}

  // One arc and its blank; false when the text would run into the reserve.
  bool arc(Arc v) {
    char16_t digits[40];
    const uint32_t n = toDecimal(v, digits);
    if (used_ + n + 1 > room_ - 1) return false;
    for (uint32_t i = 0; i < n; ++i) text_[used_++] = digits[i];
    text_[used_++] = u' ';
    return used_ + kReserve <= room_;
  }

  void close() {
    text_[used_ - 1] = u'}';
    text_[used_] = 0;
  }

  void open() { text_[used_++] = u'{'; }

 private:
  char16_t* text_;
  uint32_t room_;
  uint32_t used_ = 0;
};

}  // namespace

int32_t QASN1_decode_OID_UnicodeLen(const uint8_t* element, uint32_t available, char16_t* text,
                                    uint32_t room) {
  if (room < QASN1_OID_TEXT_ROOM) return VRIQ_ERR_BUFFER_TOO_SMALL;
  if (text == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (element == nullptr || available < 2 || element[0] != kObjectIdentifier)
    return VRIQ_ERR_DECODE;
  const uint32_t length = element[1];
  if (length == 0 || length > kMaxContents || available - 2 < length) return VRIQ_ERR_DECODE;
  const uint8_t* c = element + 2;
  if (c[length - 1] & 0x80) return VRIQ_ERR_DECODE;

  TextOut out(text, room);
  out.open();
  bool first = true;
  Arc v = 0;
  for (uint32_t i = 0; i < length; ++i) {
    v = (v << 7) | (c[i] & 0x7F);
    if (c[i] & 0x80) continue;
    bool room_left;
    if (first) {
      const Arc top = v < 40 ? 0 : v < 80 ? 1 : 2;
      room_left = out.arc(top) && out.arc(v - top * 40);
      first = false;
    } else {
      room_left = out.arc(v);
    }
    if (!room_left) return VRIQ_ERR_BUFFER_TOO_SMALL;
    v = 0;
  }
  out.close();
  return 0;
}

int32_t QASN1_decode_OID_Unicode(const uint8_t* element, char16_t* text, uint32_t room) {
  // The header alone says how much there is; the length octet is checked before use.
  const uint32_t available =
      element != nullptr && element[0] == kObjectIdentifier ? 2u + element[1] : 2u;
  return QASN1_decode_OID_UnicodeLen(element, available, text, room);
}
