#ifndef VRIQ_TESTS_UNIT_CERTLIST_DER_FIXTURES_H
#define VRIQ_TESTS_UNIT_CERTLIST_DER_FIXTURES_H

// Fixture files and small DER builders shared by the certificate-list, PKCS#10 and
// Netscape sequence tests.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes readFixture(const std::string& relative) {
  const std::string path = std::string(VRIQ_TEST_DATA_DIR) + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Identifier, DER length, contents.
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

// Identifier, indefinite length, contents, end-of-contents.
inline Bytes indefinite(uint8_t identifier, const Bytes& contents) {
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

// "30 03 02 01 05" -> bytes; blanks are ignored.
inline Bytes hexBytes(const std::string& text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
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
