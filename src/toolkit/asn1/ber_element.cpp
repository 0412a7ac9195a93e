/*
 * Reads one BER header against the octets available and writes minimal length fields. Decoding
 * goes from identifier to length and then either checks a definite length against the remaining
 * octets or scans for the end of indefinite contents. The descriptor is filled only after every
 * check has passed, so a failed decode leaves it unchanged.
 */
#include "toolkit/asn1/ber_element.h"

namespace {

// Identifier bit that marks contents made of nested elements; the indefinite form is accepted only
// with it.
constexpr uint8_t kConstructed = 0x20;
constexpr uint8_t kBitString = 0x03;

// Identifier octets at p within n octets.
bool readIdentifier(const uint8_t* p, uint32_t n, uint32_t* octets) {
  if (n == 0) return false;
  // Low five bits all set announce a tag number in the following octets, seven bits each, the top
  // bit meaning that more follow. 1F 81 01 gives (1 << 7) | 1 = 129 in 3 octets.
  if ((p[0] & 0x1F) != 0x1F) {
    *octets = 1;
    return true;
  }
  uint32_t tag = 0;
  for (uint32_t i = 1;; ++i) {
    if (i >= n) return false;
    // Tested before the shift: 0xFFFFFF is the largest value that still fits 31 bits after seven
    // more are added.
    if (tag > (0x7FFFFFFFu >> 7)) return false;
    tag = (tag << 7) | (p[i] & 0x7F);
    if ((p[i] & 0x80) == 0) {
      *octets = i + 1;
      return true;
    }
  }
}

// Length octets at p within n octets. Non-minimal long forms are accepted; a value that
// needs more than 32 bits is not.
bool readLength(const uint8_t* p, uint32_t n, uint32_t* octets, uint32_t* value, bool* indefinite) {
  if (n == 0) return false;
  *indefinite = false;
  if (p[0] < 0x80) {
    *octets = 1;
    *value = p[0];
    return true;
  }
  if (p[0] == 0x80) {
    *octets = 1;
    *value = 0;
    *indefinite = true;
    return true;
  }
  uint32_t k = p[0] & 0x7F;
  // The first octet and its k value octets need k + 1 octets in all.
  if (k >= n) return false;
  uint32_t v = 0;
  for (uint32_t i = 1; i <= k; ++i) {
    // A value above 24 bits would lose its top octet in the shift. Leading zeros pass, so 85 00 00
    // 00 00 05 reads as 5.
    if (v > 0x00FFFFFFu) return false;
    v = (v << 8) | p[i];
  }
  *octets = 1 + k;
  *value = v;
  return true;
}

// Length of indefinite contents at c within n octets, the closing 00 00 included. The
// scan is iterative, so nesting depth costs no stack.
bool scanIndefinite(const uint8_t* c, uint32_t n, uint32_t* length) {
  uint32_t pos = 0;
  uint32_t depth = 1;
  while (depth > 0) {
    // Looked for before a header is read, as 00 00 would otherwise parse as an empty element.
    // Definite elements are skipped whole, so zeros inside them are not taken for a closing pair.
    // In 04 01 AA 00 00 the element moves pos to 3 and the pair to 5, the length returned.
    if (n - pos >= 2 && c[pos] == 0 && c[pos + 1] == 0) {
      pos += 2;
      --depth;
      continue;
    }
    uint32_t idOctets = 0;
    if (!readIdentifier(c + pos, n - pos, &idOctets)) return false;
    uint32_t lenOctets = 0, value = 0;
    bool indefinite = false;
    if (!readLength(c + pos + idOctets, n - pos - idOctets, &lenOctets, &value, &indefinite))
      return false;
    bool constructed = (c[pos] & kConstructed) != 0;
    pos += idOctets + lenOctets;
    if (indefinite) {
      if (!constructed) return false;
      ++depth;
      continue;
    }
    if (value > n - pos) return false;
    pos += value;
  }
  *length = pos;
  return true;
}

}  // namespace

bool QASN1_I_decodeAnyForm(const uint8_t* element, uint32_t available, QASN1_element* out) {
  if (element == nullptr || out == nullptr) return false;
  uint32_t idOctets = 0;
  if (!readIdentifier(element, available, &idOctets)) return false;
  uint32_t lenOctets = 0, value = 0;
  bool indefinite = false;
  if (!readLength(element + idOctets, available - idOctets, &lenOctets, &value, &indefinite))
    return false;
  const uint32_t header = idOctets + lenOctets;  // <= available, checked by readLength
  const uint8_t* contents = element + header;
  uint32_t length = value;
  if (indefinite) {
    if ((element[0] & kConstructed) == 0) return false;
    if (!scanIndefinite(contents, available - header, &length)) return false;
  } else if (value > available - header) {
    return false;
  }
  // The length is tested first so that contents[0] exists. Moving contents leaves the header
  // counts alone, which lets QASN1_I_rawContents still find the unused-bits octet.
  if (element[0] == kBitString) {
    if (length == 0 || contents[0] > 7) return false;
    ++contents;
    --length;
  }
  out->identifier = element;
  out->available = available;
  out->identifierOctets = idOctets;
  out->lengthOctets = lenOctets;
  out->contents = contents;
  out->contentsLength = length;
  out->indefinite = indefinite;
  return true;
}

// One octet for a short length, else a prefix octet plus the value's octets: 127 takes 1, 128
// takes 2 and 300 takes 3.
uint32_t QASN1_I_numberOfEncodedLengthOctets(uint32_t length) {
  if (length < 0x80) return 1;
  uint32_t n = 1;
  for (uint32_t v = length; v != 0; v >>= 8) ++n;
  return n;
}

uint32_t QASN1_I_encodeLength(uint32_t length, uint8_t* out) {
  uint32_t n = QASN1_I_numberOfEncodedLengthOctets(length);
  if (n == 1) {
    out[0] = static_cast<uint8_t>(length);
    return 1;
  }
  // The prefix holds the count of value octets, which are then filled from the last to the first:
  // 300 becomes 82 01 2C.
  out[0] = static_cast<uint8_t>(0x80 | (n - 1));
  for (uint32_t i = n - 1; i >= 1; --i) {
    out[i] = static_cast<uint8_t>(length);
    length >>= 8;
  }
  return n;
}
