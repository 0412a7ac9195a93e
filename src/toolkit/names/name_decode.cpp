// DER Name -> certificate name text.
#include "toolkit/asn1/ber_element.h"
#include "toolkit/asn1/qasn1.h"
#include "toolkit/names/name_attribute_types.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/names/utf8_units.h"
#include "toolkit/oid/oid_text.h"
#include "vriq/vriq_codes.h"

namespace {

// One AttributeTypeAndValue: type and value, each whole.
constexpr QASN1_templateEntry innerSeqDecodeTable[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

// Largest type and value encodings a name attribute may have.
constexpr uint32_t kMaxTypeEncoding = 32;
// The whole encoding counts, header octets included. UTF8String and BMPString values may reach 514
// octets; the hex form and the one-octet types stop at 513, since their own checks add one first.
constexpr uint32_t kMaxValueEncoding = 514;

constexpr uint8_t kSet = 0x31;

enum StringTag : uint8_t {
  kBitString = 3,
  kOctetString = 4,
  kUTF8String = 12,
  kNumericString = 18,
  kPrintableString = 19,
  kTeletexString = 20,
  kVideotexString = 21,
  kIA5String = 22,
  kGraphicString = 25,
  kVisibleString = 26,
  kGeneralString = 27,
  kBMPString = 30,
};

bool isOctetPerUnitType(uint8_t tag) {
  switch (tag) {
    case kNumericString:
    case kPrintableString:
    case kTeletexString:
    case kVideotexString:
    case kIA5String:
    case kGraphicString:
    case kVisibleString:
    case kGeneralString:
      return true;
    default:
      return false;
  }
}

// Writes into text at *used within *room, the way every step of the text shrinks the room.
class NameText {
 public:
  // used_ + room_ never exceeds the room given here, because each step takes at least as much from
  // room_ as it writes. room must be at least 1 so that finish() can end an empty name; the
  // callers check that.
  NameText(char16_t* text, uint32_t room) : text_(text), room_(room) {}

  // Asks for one unit more than the token takes and writes nothing when that does not fit.
  int32_t token(const char16_t* units, uint32_t n) {
    if (static_cast<uint64_t>(n) + 1 > room_) return VRIQ_ERR_BUFFER_TOO_SMALL;
    for (uint32_t i = 0; i < n; ++i) text_[used_++] = units[i];
    room_ -= n;
    return 0;
  }

  // Room for n value units; the caller then writes them at cursor() and calls advance(n).
  bool fits(uint32_t n) const { return n <= room_; }
  // The same, with the room the separator after every value asks for left over.
  bool fitsBeforeSeparator(uint32_t n) const { return n < room_ && room_ - n > 3; }
  char16_t* cursor() { return text_ + used_; }
  void advance(uint32_t n) {
    used_ += n;
    room_ -= n;
  }

  // Takes 2 from the room for the 1 unit written and wants 4 left, so a name needs more room than
  // its text: "CN=web" uses 6 units before the separator, and the smallest room that works is 10.
  int32_t separator() {
    if (room_ <= 3) return VRIQ_ERR_BUFFER_TOO_SMALL;
    text_[used_++] = u'.';
    room_ -= 2;
    return 0;
  }

  // The last separator becomes the terminator; an empty name gives the empty text.
  void finish() {
    if (used_ > 0) {
      text_[used_ - 1] = 0;
    } else {
      text_[0] = 0;
    }
  }

 private:
  char16_t* text_;
  uint32_t room_;
  uint32_t used_ = 0;
};

int32_t writeToken(const QASN1_entryBlock& type, NameText& out) {
  if (const NameAttributeType* row = FindNameTypeByEncoding(type.data, type.length)) {
    return out.token(row->token, row->tokenLength);
  }
  // Holds "OID", the identifier text with its terminator, and one unit to spare. The "=" lands on
  // the terminator, so the token goes out by its count n and is not terminated.
  char16_t token[QASN1_OID_TEXT_ROOM + 4];
  token[0] = u'O', token[1] = u'I', token[2] = u'D';
  if (QASN1_decode_OID_UnicodeLen(type.data, type.length, token + 3, QASN1_OID_TEXT_ROOM) != 0) {
    return VRIQ_ERR_DECODE;
  }
  uint32_t n = 3;
  while (token[n] != 0) ++n;
  token[n++] = u'=';
  return out.token(token, n);
}

// One unit per octet of the contents, for a binary value whose hex form does not fit:
// names of that length decoded so before the hex form came, and must go on decoding.
int32_t writeOctetPerUnit(const QASN1_element& e, NameText& out) {
  const uint32_t n = e.contentsLength;
  if (!out.fits(n)) return VRIQ_ERR_BUFFER_TOO_SMALL;
  for (uint32_t i = 0; i < n; ++i) {
    if (e.contents[i] == 0) return VRIQ_ERR_BUFFER_TOO_SMALL;  // only the hex form carries it
  }
  char16_t* to = out.cursor();
  for (uint32_t i = 0; i < n; ++i) to[i] = e.contents[i];
  out.advance(n);
  return 0;
}

// A binary value as "#" and the hex of its whole encoding (RFC 4514): zero octets and all,
// nothing in it can end or bend the text.
int32_t writeHexForm(const QASN1_entryBlock& value, const QASN1_element& e, NameText& out) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const uint32_t n = QASN1_I_getLength(e);
  if (static_cast<uint64_t>(n) + 1 > kMaxValueEncoding) return VRIQ_ERR_DECODE;
  if (!out.fitsBeforeSeparator(1 + 2 * n)) return writeOctetPerUnit(e, out);
  char16_t* to = out.cursor();
  *to++ = u'#';
  for (uint32_t i = 0; i < n; ++i) {
    *to++ = kHex[value.data[i] >> 4];
    *to++ = kHex[value.data[i] & 0x0F];
  }
  out.advance(1 + 2 * n);
  return 0;
}

// Writes the text of one whole element behind its token. A value refused halfway can leave units
// beyond used_ that were never counted; the callers then give up the whole name.
int32_t writeValue(const QASN1_entryBlock& value, NameText& out, uint32_t* flags) {
  QASN1_element e;
  if (!QASN1_I_decode(value.data, value.length, &e)) return VRIQ_ERR_DECODE;
  const uint8_t identifier = value.data[0];
  // Only universal, primitive string types carry name values.
  if ((identifier & 0xE0) != 0) return VRIQ_ERR_DECODE;
  // With the class and constructed bits known to be 0, this is the bare tag. A constructed
  // UTF8String, 0x2C, has already been refused.
  const uint8_t tag = identifier & 0x1F;
  const uint8_t* c = e.contents;
  const uint32_t n = e.contentsLength;

  if (tag == kUTF8String) {
    // Or-ed in before the value is decoded, so the caller's other bits stay, and the flag remains
    // set even when a later step fails.
    if (flags != nullptr) *flags |= kNameFlagUTF8;
    // Decoded into a local array first, because the unit count is known only afterwards. 300 ASCII
    // octets give 256 units, but bad UTF-8 in the part cut off still refuses the name.
    char16_t units[kNameUTF8ValueUnits];
    const int32_t count = Utf8ToUnits(c, n, units, kNameUTF8ValueUnits);
    if (count < 0) return VRIQ_ERR_DECODE;
    const uint32_t k = static_cast<uint32_t>(count);
    if (!out.fits(k)) return VRIQ_ERR_BUFFER_TOO_SMALL;
    char16_t* to = out.cursor();
    for (uint32_t i = 0; i < k; ++i) to[i] = units[i];
    out.advance(k);
    return 0;
  }
  if (tag == kBitString || tag == kOctetString) return writeHexForm(value, e, out);
  if (isOctetPerUnitType(tag)) {
    if (!out.fits(n)) return VRIQ_ERR_BUFFER_TOO_SMALL;
    if (static_cast<uint64_t>(QASN1_I_getLength(e)) + 1 > kMaxValueEncoding) return VRIQ_ERR_DECODE;
    char16_t* to = out.cursor();
    for (uint32_t i = 0; i < n; ++i) {
      if (c[i] == 0) return VRIQ_ERR_DECODE;
      to[i] = c[i];  // Teletex and the others as Latin-1
    }
    out.advance(n);
    return 0;
  }
  if (tag == kBMPString) {
    const uint32_t k = n / 2;  // an odd last octet is dropped
    if (!out.fits(k)) return VRIQ_ERR_BUFFER_TOO_SMALL;
    char16_t* to = out.cursor();
    for (uint32_t i = 0; i < k; ++i) {
      // The high octet comes first: 01 41 gives U+0141.
      const char16_t u = static_cast<char16_t>(c[2 * i] << 8 | c[2 * i + 1]);
      if (u == 0) return VRIQ_ERR_DECODE;
      to[i] = u;
    }
    out.advance(k);
    return 0;
  }
  return VRIQ_ERR_DECODE;
}

int32_t decodeAttribute(const uint8_t* at, uint32_t available, NameText& out, uint32_t* flags) {
  // The slots point into the input, so nothing is copied or freed here. Each covers a whole
  // element, header included.
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodePtrLen(at, available, slots, innerSeqDecodeTable) != 0) return VRIQ_ERR_DECODE;
  const QASN1_entryBlock& type = slots[0];
  const QASN1_entryBlock& value = slots[1];
  if (type.length == 0 || value.length == 0) return VRIQ_ERR_DECODE;
  if (type.length > kMaxTypeEncoding || value.length > kMaxValueEncoding) return VRIQ_ERR_DECODE;
  if (int32_t rc = writeToken(type, out)) return rc;
  if (int32_t rc = writeValue(value, out, flags)) return rc;
  // finish() relies on this being the last unit written for an attribute.
  return out.separator();
}

// The attributes of one SET's contents, each followed by its separator.
int32_t decodeSetContents(const uint8_t* inner, uint32_t left, NameText& out, uint32_t* flags) {
  while (left > 0) {
    const uint32_t size = QASN1_lengthBER(inner, left);
    // Stopping on 0 also keeps the loop from standing still.
    if (size == 0) return VRIQ_ERR_DECODE;
    if (int32_t rc = decodeAttribute(inner, size, out, flags)) return rc;
    inner += size;
    left -= size;
  }
  return 0;
}

}  // namespace

int32_t PKI_DecodeRDNSetContents(const uint8_t* data, uint32_t length, char16_t* text, uint32_t room,
                                 uint32_t* flags) {
  if (data == nullptr || text == nullptr || room == 0) return VRIQ_ERR_BAD_PARAMETER;
  // Stricter than the form for a run of SETs, where no input gives the empty text: an RDN has at
  // least one attribute.
  if (length == 0) return VRIQ_ERR_DECODE;
  NameText out(text, room);
  if (int32_t rc = decodeSetContents(data, length, out, flags)) return rc;
  out.finish();
  return 0;
}

int32_t PKI_DecodeRelativeDistinguishedName(const uint8_t* data, uint32_t length, char16_t* text,
                                            uint32_t room, uint32_t* flags) {
  if (data == nullptr || text == nullptr || room == 0) return VRIQ_ERR_BAD_PARAMETER;
  // One NameText serves all the SETs, so their attributes share one room count and one run of
  // separators.
  NameText out(text, room);
  uint32_t pos = 0;
  while (pos < length) {
    QASN1_element set;
    if (!QASN1_I_decode(data + pos, length - pos, &set)) return VRIQ_ERR_DECODE;
    if (set.identifier[0] != kSet || set.indefinite || set.contentsLength == 0) {
      return VRIQ_ERR_DECODE;
    }
    if (int32_t rc = decodeSetContents(set.contents, set.contentsLength, out, flags)) return rc;
    pos += QASN1_I_getLength(set);
  }
  out.finish();
  return 0;
}

int32_t PKI_DecodeCertNames(const uint8_t* der, uint32_t length, char16_t* text, uint32_t room,
                            uint32_t* flags) {
  // text and room are checked only in the function called at the end, so a malformed der is
  // reported first, even with a null text.
  if (der == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  QASN1_element name;
  if (!QASN1_I_decode(der, length, &name) || name.indefinite) return VRIQ_ERR_DECODE;
  return PKI_DecodeRelativeDistinguishedName(name.contents, name.contentsLength, text, room, flags);
}
