// Object identifier text, against OBJ_obj2txt for a table and for random identifiers.
#include "toolkit/oid/oid_text.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <random>
#include <string>
#include <vector>

#include "test_support/hex.h"
#include "vriq/vriq_codes.h"

namespace {

// A unit beyond ASCII becomes '?' instead of being cut to its low byte: 0x0131 would otherwise
// turn into '1' and could pass for a right digit.
std::string narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

// The text libcrypto gives, in our form; empty when it refuses the encoding.
std::string opensslText(const std::vector<uint8_t>& der) {
  const unsigned char* p = der.data();
  ASN1_OBJECT* obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(der.size()));
  if (obj == nullptr) return "";
  char buf[1024];
  int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  ASN1_OBJECT_free(obj);
  if (n <= 0) return "";
  std::string s = "{" + std::string(buf) + "}";
  for (char& c : s)
    if (c == '.') c = ' ';
  return s;
}

// The text is set only on success, so after a refusal the caller's string keeps what it held. The
// default room of 256 is the smallest that the Room test sees accepted.
int32_t ours(const std::vector<uint8_t>& der, std::string* text, uint32_t room = 256) {
  std::vector<char16_t> buf(room, u'#');
  int32_t rc =
      QASN1_decode_OID_UnicodeLen(der.data(), static_cast<uint32_t>(der.size()), buf.data(), room);
  if (rc == 0) *text = narrow(buf.data());
  return rc;
}

struct Case {
  const char* der;
  const char* text;  // null: refused with -1240
};

// The first subidentifier packs two arcs as 40 * first + second. 0x27 is 39 and gives 0 39, 0x28
// is 40 and gives 1 0, and from 80 on the first arc stays 2, so the second may pass 39: 88 37 is 8
// * 128 + 55 = 1079, and 1079 - 80 = 999. The long rows hold arcs of 2^32, 2^64 - 1 and 2^91,
// which a decoder working in 32 or 64 bits would get wrong.
const Case kCases[] = {
    {"06 03 55 1D 0F", "{2 5 29 15}"},
    {"06 09 2A 86 48 86 F7 0D 01 01 01", "{1 2 840 113549 1 1 1}"},
    {"06 08 2B 06 01 05 05 07 03 01", "{1 3 6 1 5 5 7 3 1}"},
    {"06 01 2A", "{1 2}"},
    {"06 02 88 37", "{2 999}"},
    {"06 01 00", "{0 0}"},
    {"06 01 27", "{0 39}"},
    {"06 01 28", "{1 0}"},
    {"06 01 50", "{2 0}"},
    {"06 01 7F", "{2 47}"},
    {"06 05 8F FF FF FF 7F", "{2 4294967215}"},
    {"06 06 2A 90 80 80 80 00", "{1 2 4294967296}"},
    {"06 0B 2A 81 FF FF FF FF FF FF FF FF 7F", "{1 2 18446744073709551615}"},
    {"06 0F 2A 81 80 80 80 80 80 80 80 80 80 80 80 80 00", "{1 2 2475880078570760549798248448}"},
    {"06 00", nullptr},
    {"06 01 80", nullptr},  // last subidentifier unfinished
    {"06 03 55 1D 8F", nullptr},
    {"06 10 2A 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11", nullptr},  // 16 octets: no text form
    {"06 81 03 55 1D 0F", nullptr},                                      // long-form length
    {"04 03 55 1D 0F", nullptr},
    {"06 03 55 1D", nullptr},  // shorter than its length
    {"06", nullptr},
};

TEST(OidText, TableAgreesWithOpenssl) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.der);
    std::vector<uint8_t> der = hex(c.der);
    std::string text;
    int32_t rc = ours(der, &text);
    // Refused rows are not put to libcrypto, whose limits differ: an identifier of 16 octets is
    // valid DER.
    if (c.text == nullptr) {
      EXPECT_EQ(rc, VRIQ_ERR_DECODE);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(opensslText(der), c.text);
  }
}

// Random identifiers of up to 15 contents octets with arcs of any size they can hold.
TEST(OidText, RandomIdentifiersAgreeWithOpenssl) {
  // The fixed seed gives the same identifiers on each run, so a failure can be repeated.
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> contents;
    const int arcs = 1 + static_cast<int>(rng() % 8);
    for (int a = 0; a < arcs; ++a) {
      const int bits = 1 + static_cast<int>(rng() % 70);
      std::vector<uint8_t> groups;
      unsigned __int128 v = rng();
      // Two draws make 128 random bits, and the mask keeps the low 1 to 70 of them, so an arc
      // takes up to ten groups of seven bits.
      v = (v << 64 | rng()) & ((static_cast<unsigned __int128>(1) << bits) - 1);
      // Groups are collected lowest first and written out in reverse, with the top bit set on all
      // but the last. 300 gives 0x2C and 0x02, written as 82 2C. Testing at the end lets a value
      // of zero still produce its one octet.
      do {
        groups.push_back(static_cast<uint8_t>(v & 0x7F));
        v >>= 7;
      } while (v != 0);
      for (size_t g = groups.size(); g-- > 0;)
        contents.push_back(static_cast<uint8_t>(groups[g] | (g ? 0x80 : 0)));
    }
    if (contents.size() > 15) contents.resize(15);
    // The cut to 15 octets may fall inside a subidentifier; clearing the top bit makes the octet
    // now last a proper end.
    contents.back() &= 0x7F;
    std::vector<uint8_t> der = {0x06, static_cast<uint8_t>(contents.size())};
    der.insert(der.end(), contents.begin(), contents.end());
    const std::string want = opensslText(der);
    std::string text;
    int32_t rc = ours(der, &text);
    if (want.empty()) {
      // libcrypto refuses only a subidentifier that starts with 0x80, which we read.
      bool padded = false;
      // An octet starts a subidentifier when it comes first or when the octet before it has its
      // top bit clear. A 0x80 further inside one is an ordinary zero group.
      for (size_t k = 0; k < contents.size(); ++k)
        if (contents[k] == 0x80 && (k == 0 || !(contents[k - 1] & 0x80))) padded = true;
      EXPECT_TRUE(padded) << toHex(der);
      EXPECT_EQ(rc, 0) << toHex(der);
      continue;
    }
    ASSERT_EQ(rc, 0) << toHex(der);
    EXPECT_EQ(text, want) << toHex(der);
  }
}

// Deliberate difference: a subidentifier with a leading 0x80 octet reads as its value;
// libcrypto refuses the encoding.
TEST(OidText, PaddedSubidentifierIsReadWhereOpensslRefuses) {
  std::vector<uint8_t> der = hex("06 03 2A 80 01");
  std::string text;
  ASSERT_EQ(ours(der, &text), 0);
  EXPECT_EQ(text, "{1 2 1}");
  EXPECT_EQ(opensslText(der), "");
}

// The room is held to a fixed minimum, not to the text at hand: "{2 5 29 15}" needs 12 units with
// its terminator, yet 255 is refused, and the '#' still in place shows that nothing was written.
TEST(OidText, Room) {
  std::vector<uint8_t> der = hex("06 03 55 1D 0F");
  std::vector<char16_t> buf(300, u'#');
  EXPECT_EQ(QASN1_decode_OID_UnicodeLen(der.data(), 5, buf.data(), 255), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(buf[0], u'#');
  EXPECT_EQ(QASN1_decode_OID_UnicodeLen(der.data(), 5, nullptr, 256), VRIQ_ERR_BAD_PARAMETER);
  // The longest text 15 octets give fits a room of 256.
  std::vector<uint8_t> most = hex("06 0F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F");
  std::string text;
  ASSERT_EQ(ours(most, &text, 256), 0);
  EXPECT_EQ(text, "{2 47 127 127 127 127 127 127 127 127 127 127 127 127 127 127}");
}

// This form gets no size, so the caller must pass a complete element. The two FF octets after it
// must not reach the text.
TEST(OidText, UnboundedFormReadsTheElementsOwnLength) {
  std::vector<uint8_t> der = hex("06 03 55 1D 0F FF FF");
  char16_t buf[256];
  ASSERT_EQ(QASN1_decode_OID_Unicode(der.data(), buf, 256), 0);
  EXPECT_EQ(narrow(buf), "{2 5 29 15}");
  std::vector<uint8_t> other = hex("04 03 55 1D 0F");
  EXPECT_EQ(QASN1_decode_OID_Unicode(other.data(), buf, 256), VRIQ_ERR_DECODE);
}

}  // namespace
