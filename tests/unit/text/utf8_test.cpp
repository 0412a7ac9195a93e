// UTF-8 conversions, checked against libcrypto's UTF8_getc and UTF8_putc.
#include "toolkit/text/utf8.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <random>
#include <string>
#include <vector>

#include "test_support/hex.h"

namespace {

// Builds the string from iterators rather than a C string, so a zero byte in the input would be
// kept.
std::string bytes(const char* h) {
  std::vector<uint8_t> v = hex(h);
  return std::string(v.begin(), v.end());
}

struct Case {
  const char* utf8;
  int32_t result;  // units, or -1
  std::u16string units;
};

// Rows sit on both sides of each limit. E0 9F BF would be 0x7FF, which fits two bytes and is
// therefore overlong, while E0 A0 80 is 0x800, the first value that needs three. ED 9F BF is
// 0xD7FF, the last unit before the surrogates, and ED A0 80 would be 0xD800, the first of them.
const Case kCases[] = {
    {"E2 82 AC", 1, u"\u20AC"},
    {"F0 9F 98 80", -1, u""},  // outside the BMP
    {"C3 28", -1, u""},        // bad continuation
    {"41 C3 A9 42", 3, u"A\u00E9B"},
    {"C0 80", -1, u""},  // overlong zero
    {"C1 BF", -1, u""},  // overlong
    {"C2 80", 1, u"\u0080"},
    {"E0 80 80", -1, u""},  // overlong three-byte zero
    {"E0 9F BF", -1, u""},
    {"E0 A0 80", 1, u"\u0800"},
    {"EF BF BF", 1, u"\uFFFF"},
    {"80", -1, u""},  // continuation as lead
    {"FE", -1, u""},
    {"F8 88 80 80 80", -1, u""},
    {"E2 82", -1, u""},     // cut short by the end of the text
    {"ED A0 80", -1, u""},  // a surrogate is not UTF-8
    {"ED A0 BD ED B8 80", -1, u""},
    {"ED 9F BF", 1, u"\uD7FF"},
    {"", 0, u""},
};

TEST(Utf8, DecodeTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    const std::string in = bytes(c.utf8);
    char16_t out[16];
    std::fill(std::begin(out), std::end(out), u'#');
    ASSERT_EQ(utf8s_to_unicodeStr(out, in.c_str(), 16), c.result);
    // With a null output the call only measures, and it must report the same count or error as the
    // converting call even though n is 0.
    EXPECT_EQ(utf8s_to_unicodeStr(nullptr, in.c_str(), 0), c.result);
    // The length form takes the byte count from the caller instead of looking for a terminator,
    // and must agree on every row.
    EXPECT_EQ(utf8s_to_unicodeStrLen(out, in.data(), static_cast<uint32_t>(in.size()), 16),
              c.result);
    // After a refusal the contents of out are not checked, so callers should not rely on them.
    if (c.result >= 0) {
      EXPECT_EQ(std::u16string(out), c.units);
    }
  }
}

TEST(Utf8, NullInputAndRoom) {
  char16_t out[4] = {u'#', u'#', u'#', u'#'};
  // Null input counts as empty text: the result is 0 and a terminator is written where there is
  // room. With n at 0, as in the next call, nothing is written at all.
  EXPECT_EQ(utf8s_to_unicodeStr(out, nullptr, 4), 0);
  EXPECT_EQ(out[0], 0);
  out[0] = u'#';
  EXPECT_EQ(utf8s_to_unicodeStr(out, "ab", 0), 0);
  EXPECT_EQ(out[0], u'#');
  // Reaching n before the end cuts the text without a terminator.
  EXPECT_EQ(utf8s_to_unicodeStr(out, "abcdef", 3), 3);
  EXPECT_EQ(out[2], u'c');
  EXPECT_EQ(out[3], u'#');
  // Three units leave one place of the four free, so this time the terminator is written.
  EXPECT_EQ(utf8s_to_unicodeStr(out, "abc", 4), 3);
  EXPECT_EQ(out[3], 0);
}

TEST(Utf8, ZeroByteInsideABoundedTextIsRefused) {
  const char in[] = {'a', 0, 'b'};
  char16_t out[4];
  // The given length covers the zero byte, which has no place in the text and makes the whole
  // input invalid. With length 1 the same buffer is fine, since the zero is never reached.
  EXPECT_EQ(utf8s_to_unicodeStrLen(out, in, 3, 4), -1);
  EXPECT_EQ(utf8s_to_unicodeStrLen(out, in, 1, 4), 1);
  EXPECT_EQ(utf8s_to_unicodeStrLen(out, nullptr, 3, 4), 0);
}

// The length follows from the lead byte alone. C0 and C1 still report 2, and F8 to FD report 5 or
// 6, although such sequences are refused when decoded; a nonzero length does not mean valid text.
TEST(Utf8, LeadLengths) {
  for (int b = 0; b < 256; ++b) {
    const char p[2] = {static_cast<char>(b), static_cast<char>(0xBF)};
    const int want = b < 0x80   ? 1
                     : b < 0xC0 ? 0
                     : b < 0xE0 ? 2
                     : b < 0xF0 ? 3
                     : b < 0xF8 ? 4
                     : b < 0xFC ? 5
                     : b < 0xFE ? 6
                                : 0;
    EXPECT_EQ(ldap_x_utf8_charlen(p), want) << b;
  }
  const char overlong3[] = {static_cast<char>(0xE0), static_cast<char>(0x9F)};
  const char fine3[] = {static_cast<char>(0xE0), static_cast<char>(0xA0)};
  const char overlong4[] = {static_cast<char>(0xF0), static_cast<char>(0x8F)};
  // ldap_x_utf8_charlen2 also looks at the second byte to catch overlong forms. After E0 it must
  // be at least A0, and F0 8F could reach no more than 0xFFFF, which three bytes can hold.
  EXPECT_EQ(ldap_x_utf8_charlen2(overlong3), 0);
  EXPECT_EQ(ldap_x_utf8_charlen2(fine3), 3);
  EXPECT_EQ(ldap_x_utf8_charlen2(overlong4), 0);
}

// libcrypto's reader on the same bytes: accepted exactly when every sequence is valid and
// its value lies in 1 to 0xFFFF.
int opensslUnits(const std::string& in, std::u16string* units) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  int left = static_cast<int>(in.size());
  units->clear();
  while (left > 0) {
    unsigned long v = 0;
    int n = UTF8_getc(p, left, &v);
    // UTF8_getc reads a zero byte as the value 0 and accepts values beyond 16 bits, so both are
    // refused here to match the conversion under test.
    if (n <= 0 || v == 0 || v > 0xFFFF) return -1;
    units->push_back(static_cast<char16_t>(v));
    p += n;
    left -= n;
  }
  return static_cast<int>(units->size());
}

TEST(Utf8, RandomBytesAgreeWithOpenssl) {
  std::mt19937 rng(11);
  // Bytes at the edges of the lead and continuation ranges make valid and nearly valid sequences
  // common. ED followed by A0 is among the possible pairs, so surrogates are compared too.
  const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF8, 0xFF, 0x9F, 0xA0};
  for (int i = 0; i < 50000; ++i) {
    std::string in(1 + rng() % 6, '\0');
    for (char& c : in) c = static_cast<char>(interesting[rng() % sizeof interesting]);
    std::u16string want;
    const int expect = opensslUnits(in, &want);
    // At most six input bytes give at most six units, so eight places also leave room for the
    // terminator.
    char16_t out[8];
    const int32_t got = utf8s_to_unicodeStrLen(out, in.data(), static_cast<uint32_t>(in.size()), 8);
    ASSERT_EQ(got, expect) << toHex(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    if (got > 0) {
      EXPECT_EQ(std::u16string(out, static_cast<size_t>(got)), want);
    }
  }
}

TEST(Utf8, EncodeAgreesWithOpensslAndRoundTrips) {
  // Covers every nonzero 16-bit unit, so each change of encoded length, at 0x80 and 0x800, is
  // crossed.
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    unsigned char want[8];
    const int n = UTF8_putc(want, sizeof want, u);
    char got[4];
    if (u >= 0xD800 && u <= 0xDFFF) {  // no UTF-8 form on either side
      ASSERT_LT(n, 0);
      // Failure for a single unit is reported as 0 and not as a negative number, both when writing
      // and when measuring.
      EXPECT_EQ(unicode_to_utf8(got, static_cast<char16_t>(u), 3), 0);
      EXPECT_EQ(unicode_to_utf8(nullptr, static_cast<char16_t>(u), 0), 0);
      continue;
    }
    ASSERT_EQ(unicode_to_utf8(nullptr, static_cast<char16_t>(u), 0), n);
    ASSERT_EQ(unicode_to_utf8(got, static_cast<char16_t>(u), 3), n);
    ASSERT_EQ(std::string(got, n), std::string(reinterpret_cast<char*>(want), n)) << u;
    // One byte less than the encoding needs gives 0: a sequence is written whole or not at all.
    EXPECT_EQ(unicode_to_utf8(got, static_cast<char16_t>(u), n - 1), 0);
  }
}

TEST(Utf8, StringEncode) {
  const char16_t* s = u"A\u00E9\u20AC";
  // One, two and three bytes make six. A null output only measures, so the room of 0 does not
  // matter.
  EXPECT_EQ(unicodeStr_to_utf8s(nullptr, s, 0), 6);
  char out[8];
  std::fill(std::begin(out), std::end(out), '#');
  EXPECT_EQ(unicodeStr_to_utf8s(out, s, 8), 6);
  EXPECT_EQ(std::string(out), bytes("41 C3 A9 E2 82 AC"));
  // The euro sign does not fit: the rest of the room becomes zero bytes.
  std::fill(std::begin(out), std::end(out), '#');
  // The first two units take three bytes, leaving two where the euro sign needs three. The result
  // is the whole room, 5, not the three bytes of text, so it cannot be used as the text's length
  // after a cut.
  EXPECT_EQ(unicodeStr_to_utf8s(out, s, 5), 5);
  // The sixth byte still holds the fill value 23, which shows that the zero padding stops at the
  // room.
  EXPECT_EQ(toHex(reinterpret_cast<uint8_t*>(out), 6), "41 C3 A9 00 00 23");
  // Exactly full: no terminator.
  std::fill(std::begin(out), std::end(out), '#');
  EXPECT_EQ(unicodeStr_to_utf8s(out, s, 6), 6);
  EXPECT_EQ(out[6], '#');
  // Surrogates are refused even as a proper pair: the two units are not joined into one four-byte
  // sequence.
  EXPECT_EQ(unicodeStr_to_utf8s(out, u"a\xD83D\xDE00", 8), -1);
  EXPECT_EQ(unicodeStr_to_utf8s(nullptr, u"a\xD83D\xDE00", 8), -1);
  EXPECT_EQ(unicodeStr_to_utf8s(out, nullptr, 8), 0);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
