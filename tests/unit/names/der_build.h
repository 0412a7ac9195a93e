#ifndef VRIQ_TESTS_UNIT_NAMES_DER_BUILD_H
#define VRIQ_TESTS_UNIT_NAMES_DER_BUILD_H

// Small DER builders for name fixtures.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "hex.h"

using Bytes = std::vector<uint8_t>;

inline Bytes tlv(uint8_t identifier, const Bytes& contents) {
  Bytes out{identifier};
  const size_t n = contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    Bytes len;
    for (size_t v = n; v != 0; v >>= 8) len.insert(len.begin(), static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes octets(const std::string& s) { return Bytes(s.begin(), s.end()); }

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
