#ifndef VRIQ_TESTS_FUZZ_X509_NAME_DER_WALK_H
#define VRIQ_TESTS_FUZZ_X509_NAME_DER_WALK_H

#include <cstdint>

#include "toolkit/asn1/ber_element.h"

namespace {


// Walks the encoder's output: SEQUENCE of single-attribute SETs. Returns false for a
// structural fault; *longValue tells whether some value's encoding passes the decoder's
// 514-octet value buffer (the decoder then refuses it by design).
inline bool wellFormed(const uint8_t* der, uint32_t length, bool* longValue) {
  QASN1_element name;
  if (!QASN1_I_decode(der, length, &name) || der[0] != 0x30 || QASN1_I_getLength(name) != length) return false;
  const uint8_t* at = name.contents;
  uint32_t left = name.contentsLength;
  while (left > 0) {
    QASN1_element set, atv, type, value;
    if (!QASN1_I_decode(at, left, &set) || at[0] != 0x31) return false;
    if (!QASN1_I_decode(set.contents, set.contentsLength, &atv) || set.contents[0] != 0x30) return false;
    if (!QASN1_I_decode(atv.contents, atv.contentsLength, &type) || atv.contents[0] != 0x06) return false;
    const uint32_t typeSize = QASN1_I_getLength(type);
    if (!QASN1_I_decode(atv.contents + typeSize, atv.contentsLength - typeSize, &value)) return false;
    if (QASN1_I_getLength(value) + 1 > 514) *longValue = true;
    const uint32_t size = QASN1_I_getLength(set);
    at += size;
    left -= size;
  }
  return true;
}

}  // namespace

#endif
