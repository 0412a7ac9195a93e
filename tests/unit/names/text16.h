/*
 * Converts between 16-bit strings and UTF-8, so that assertions can compare and print text as
 * bytes. The functions are inline and keep no state. Going to UTF-8, a lone surrogate is replaced,
 * so strings that differ only in such units compare equal; the way back relies on well-formed
 * input.
 */
#ifndef VRIQ_TESTS_UNIT_NAMES_TEXT16_H
#define VRIQ_TESTS_UNIT_NAMES_TEXT16_H

// 16-bit text <-> UTF-8 for readable assertions (lone surrogates become U+FFFD).

#include <string>

inline std::string utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i consumes the low half, so the
      // loop does not visit it again.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}
// Accepts null, so a missing string can be printed too.
inline std::string utf8(const char16_t* s) { return s ? utf8(std::u16string(s)) : std::string("(null)"); }

// Valid UTF-8 in, 16-bit units out.
inline std::u16string utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int n;
    if (b < 0x80) cp = b, n = 1;
    else if (b < 0xE0) cp = b & 0x1F, n = 2;
    else if (b < 0xF0) cp = b & 0x0F, n = 3;
    else cp = b & 0x07, n = 4;
    // E2 82 AC runs 0x2, 0x82, 0x20AC.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
      out += static_cast<char16_t>(0xD800 | cp >> 10);
      out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

#endif
