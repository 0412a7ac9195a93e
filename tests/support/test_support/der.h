/*
 * Each builder returns a new byte vector, so nested structures are composed from the inside out,
 * with one call's result as the next call's contents.
 */
#ifndef VRIQ_TEST_SUPPORT_DER_H
#define VRIQ_TEST_SUPPORT_DER_H

// Small DER builders for hand-made fixtures.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Identifier, DER length, contents.
inline Bytes tlv(uint8_t identifier, const Bytes& contents) {
  Bytes out{identifier};
  const size_t n = contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    // Long form: 300 contents bytes (0x012C) give len 01 2C, and the header carries 82 01 2C.
    Bytes len;
    for (size_t v = n; v != 0; v >>= 8) len.insert(len.begin(), static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

// Identifier, indefinite length, contents, end-of-contents.
inline Bytes indefinite(uint8_t identifier, const Bytes& contents) {
  // The contents should be whole elements, since two zero octets, not a count, mark the end.
  Bytes out{identifier, 0x80};
  out.insert(out.end(), contents.begin(), contents.end());
  out.push_back(0);
  out.push_back(0);
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes octets(const std::string& s) { return Bytes(s.begin(), s.end()); }

#endif
