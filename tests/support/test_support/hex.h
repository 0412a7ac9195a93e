/*
 * Converts between hex text and bytes; the spaced uppercase text from toHex reads back through hex
 * to the same bytes.
 */
#ifndef VRIQ_TEST_SUPPORT_HEX_H
#define VRIQ_TEST_SUPPORT_HEX_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// "30 03 02 01 05" -> bytes; blanks are ignored.
inline std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    // Skipping leaves hi as it is, so a byte's digits may be apart: "3 0" gives 0x30.
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  // A single digit left over in hi is dropped.
  return out;
}

inline std::string toHex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}
inline std::string toHex(const std::vector<uint8_t>& v) { return toHex(v.data(), v.size()); }

#endif
