#ifndef VRIQ_TESTS_UNIT_CERTLIST_DER_FIXTURES_H
#define VRIQ_TESTS_UNIT_CERTLIST_DER_FIXTURES_H

// Fixture files and 16-bit text shared by the certificate-list, PKCS#10 and Netscape
// sequence tests; the DER builders and hex come from test support.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "test_support/der.h"
#include "test_support/hex.h"

inline Bytes readFixture(const std::string& relative) {
  const std::string path = std::string(VRIQ_TEST_DATA_DIR) + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 16-bit text to UTF-8 (BMP only, enough for the assertions here).
inline std::string utf8(const char16_t* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) {
    const uint32_t cp = *s;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

#endif
