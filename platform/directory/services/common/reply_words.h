#ifndef KVR_SERVICES_REPLY_WORDS_H
#define KVR_SERVICES_REPLY_WORDS_H

// Writing PKI verb replies: little-endian words, padding to the next multiple of 4 counted
// from the start of the reply, text with its zero unit.

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::services {

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline void putPad(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// The 16-bit units, little-endian, then a zero unit.
inline void putUnits(std::vector<uint8_t>& out, const std::u16string& units) {
  for (char16_t u : units) {
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

}  // namespace kvr::services

#endif
