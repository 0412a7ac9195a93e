/*
 * Converts and compares 16-bit text for the rest of the engine. Caller strings come in through a
 * bounded copy, are folded to make lookup keys and are turned into byte blobs for SQLite. Folding
 * and blob order shape the keys already stored, so a change to either leaves existing rows
 * unfindable.
 */
#include "engine/text.h"

namespace kvr {

// A string of exactly 32768 units is accepted, one more is refused. The scan stops at that limit
// even if no terminator follows, and out is empty whenever the result is false.
bool readUnits(const char16_t* text, U16& out) {
  out.clear();
  if (text == nullptr) return false;
  size_t n = 0;
  while (text[n] != 0) {
    if (++n > kMaxUnits) return false;
  }
  out.assign(text, n);
  return true;
}

// Folds ASCII and Latin-1 letters to upper case: 0xE9 becomes 0xC9. 0xF7 is the division sign, and
// 0xDF and 0xFF have no capital in Latin-1, so they stay. One unit gives one unit, which lets
// equalsFolded reject differing lengths first.
char16_t foldUnit(char16_t u) {
  if (u >= u'a' && u <= u'z') return static_cast<char16_t>(u - 0x20);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char16_t>(u - 0x20);
  return u;
}

U16 fold(const U16& s) {
  U16 r(s);
  for (auto& u : r) u = foldUnit(u);
  return r;
}

bool equalsFolded(const U16& a, const U16& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldUnit(a[i]) != foldUnit(b[i])) return false;
  return true;
}

Bytes toBlob(const U16& s) {
  Bytes b;
  b.reserve(s.size() * 2);
  for (char16_t u : s) {
    b.push_back(static_cast<uint8_t>(u & 0xFF));
    b.push_back(static_cast<uint8_t>(u >> 8));
  }
  return b;
}

// An odd last byte is dropped, and null data gives an empty string.
U16 fromBlob(const void* data, size_t size) {
  U16 r;
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr) return r;
  r.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2)
    r.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
  return r;
}

U16 fromUtf8(const std::string& s) {
  U16 r;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = static_cast<uint8_t>(s[i]);
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (c >= 0x80 && extra == 0) { r.push_back(0xFFFD); ++i; continue; }
    // Keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F, leaving
    // 2; the next bytes add six bits each, giving 0x82 and then 0x20AC.
    if (extra) c &= (0x3F >> extra);
    size_t j = 1;
    for (; j <= extra && i + j < s.size(); ++j) c = (c << 6) | (static_cast<uint8_t>(s[i + j]) & 0x3F);
    i += j;
    if (c >= 0x10000) {
      // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
      c -= 0x10000;
      r.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      r.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      r.push_back(static_cast<char16_t>(c));
    }
  }
  return r;
}

std::string toUtf8(const U16& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Joins a pair again: 0xD83D and 0xDE00 give 0x1F600. The extra increment skips the second
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      r.push_back(static_cast<char>(0xE0 | (c >> 12)));
      r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      r.push_back(static_cast<char>(0xF0 | (c >> 18)));
      r.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

}  // namespace kvr
