#ifndef VRIQ_TESTS_UNIT_NAMES_DER_BUILD_H
#define VRIQ_TESTS_UNIT_NAMES_DER_BUILD_H

// Small DER builders for name fixtures.

#include <initializer_list>
#include <string>

#include "test_support/der.h"
#include "test_support/hex.h"

// AttributeTypeAndValue: oid is the object identifier's contents in hex.
inline Bytes atv(const std::string& oidHex, uint8_t stringTag, const Bytes& value) {
  return tlv(0x30, cat({tlv(0x06, hex(oidHex)), tlv(stringTag, value)}));
}
inline Bytes rdn(std::initializer_list<Bytes> atvs) { return tlv(0x31, cat(atvs)); }
inline Bytes name(std::initializer_list<Bytes> rdns) { return tlv(0x30, cat(rdns)); }

inline const char* kCN = "55 04 03";
inline const char* kO = "55 04 0A";
inline const char* kOU = "55 04 0B";
inline const char* kC = "55 04 06";

#endif
