// The engine against libcrypto: INTEGER contents, BIT STRING acceptance, time decoding.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_support/hex.h"
#include "toolkit/asn1/qasn1.h"

namespace {

// Returns the whole element, header included, as libcrypto encodes it.
std::vector<uint8_t> opensslInteger(uint32_t v) {
  ASN1_INTEGER* a = ASN1_INTEGER_new();
  EXPECT_EQ(ASN1_INTEGER_set_uint64(a, v), 1);
  // A null output pointer makes i2d_ASN1_INTEGER allocate the buffer. The octets are copied into
  // the vector before OPENSSL_free releases it.
  unsigned char* der = nullptr;
  int n = i2d_ASN1_INTEGER(a, &der);
  std::vector<uint8_t> out(der, der + n);
  OPENSSL_free(der);
  ASN1_INTEGER_free(a);
  return out;
}

TEST(BerOracle, MinimalIntegerContentsMatchOpenssl) {
  // The seed is fixed, so every run checks the same values and a failure can be repeated.
  std::mt19937 rng(1234);
  std::vector<uint32_t> values = {0,      1,      0x7F,       0x80,       0xFF,      0x100,
                                  0x7FFF, 0x8000, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
  // The random shift of 0 to 31 bits spreads the values over all widths. Without it nearly all of
  // them would have a non-zero top octet and the short encodings would hardly be tested.
  for (int i = 0; i < 2000; ++i) values.push_back(rng() >> (rng() % 32));
  for (uint32_t v : values) {
    std::vector<uint8_t> want = opensslInteger(v);
    uint8_t contents[8];
    uint32_t n = sizeof contents;
    ASSERT_EQ(QASN1_Integer2BER(v, contents, &n, 1), 0);
    // Integer2BER produces contents without a header, while libcrypto returns a full element, so
    // the contents go through encodeBER before the two are compared.
    QASN1_entryBlock slot{contents, n};
    const uint8_t id = 0x02;
    uint8_t der[16];
    uint32_t len = sizeof der;
    ASSERT_EQ(QASN1_encodeBER(&slot, &id, der, &len), 0);
    ASSERT_EQ(toHex(der, len), toHex(want)) << v;
    // And back through the reader.
    QASN1_entryBlock back{};
    // Reads the octets made by libcrypto, not our own, so that an error shared by our writer and
    // reader cannot cancel out.
    ASSERT_EQ(QASN1_decodeBERPtrLen(want.data(), static_cast<uint32_t>(want.size()), &back), 0);
    uint32_t value = 0;
    ASSERT_EQ(QASN1_BER2Integer(back.data, back.length, &value), 0);
    EXPECT_EQ(value, v);
  }
}

TEST(BerOracle, BitStringAcceptanceMatchesOpenssl) {
  std::mt19937 rng(99);
  for (int i = 0; i < 5000; ++i) {
    uint8_t n = static_cast<uint8_t>(rng() % 5);
    std::vector<uint8_t> der = {0x03, n};
    // The first contents octet is the count of unused bits. Drawing it from 0 to 11 gives both
    // valid counts, 0 to 7, and refused ones, 8 to 11. With n = 0 even that octet is missing.
    for (int k = 0; k < n; ++k) der.push_back(static_cast<uint8_t>(k == 0 ? rng() % 12 : rng()));
    // d2i functions advance the pointer they are given, so it is a separate variable and
    // der.data() stays usable for the second decoder.
    const unsigned char* p = der.data();
    ASN1_BIT_STRING* bs = d2i_ASN1_BIT_STRING(nullptr, &p, static_cast<long>(der.size()));
    QASN1_entryBlock slot{};
    int32_t rc = QASN1_decodeBERPtrLen(der.data(), static_cast<uint32_t>(der.size()), &slot);
    ASSERT_EQ(rc == 0, bs != nullptr) << toHex(der);
    if (bs != nullptr) {
      // Both lengths leave out the unused-bits octet: 03 02 07 80 gives 1.
      EXPECT_EQ(slot.length, static_cast<uint32_t>(ASN1_STRING_length(bs))) << toHex(der);
      ASN1_BIT_STRING_free(bs);
    }
  }
}

// The modulo keeps the number to two digits, so that with the closing zero it fits the three
// characters of b. A four-digit year needs two calls or std::to_string.
std::string twoDigit(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02u", v % 100);
  return b;
}

TEST(BerOracle, TimeDecodingMatchesOpenssl) {
  std::mt19937 rng(7);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    const bool utc = rng() % 2 == 0;
    // Fields around their valid ranges, so that both sides of each limit are hit.
    std::string text = utc ? twoDigit(rng() % 100) : twoDigit(rng() % 100) + twoDigit(rng() % 100);
    // Each range reaches just past its limits: months 00 to 13, days 00 to 32, hours up to 24,
    // minutes and seconds up to 60. Dates such as February 30 also turn up.
    text += twoDigit(rng() % 14) + twoDigit(rng() % 33) + twoDigit(rng() % 25) +
            twoDigit(rng() % 61) + twoDigit(rng() % 61) + "Z";
    // 23 and 24 are the identifiers of UTCTime and GeneralizedTime. The text has 13 or 15
    // characters, so one length octet is enough.
    std::vector<uint8_t> der = {static_cast<uint8_t>(utc ? 23 : 24),
                                static_cast<uint8_t>(text.size())};
    der.insert(der.end(), text.begin(), text.end());
    const unsigned char* p = der.data();
    ASN1_TIME* t = d2i_ASN1_TIME(nullptr, &p, static_cast<long>(der.size()));
    // Parsing has to succeed even for impossible dates; the digits are judged by ASN1_TIME_to_tm
    // below, and that verdict is the one compared.
    ASSERT_NE(t, nullptr);
    struct tm want {};
    const bool ok = ASN1_TIME_to_tm(t, &want) == 1;
    ASN1_TIME_free(t);
    struct tm got;
    const int32_t rc = QASN1_DecodeTimeLen(&got, der.data(), static_cast<uint32_t>(der.size()));
    ASSERT_EQ(rc == 0, ok) << text;
    if (!ok) continue;
    ++accepted;
    // Only the six fields that come from the digits are compared. The table in ber_time_test.cpp
    // expects our decoder to leave tm_wday and tm_yday at 0.
    EXPECT_EQ(got.tm_year, want.tm_year) << text;
    EXPECT_EQ(got.tm_mon, want.tm_mon) << text;
    EXPECT_EQ(got.tm_mday, want.tm_mday) << text;
    EXPECT_EQ(got.tm_hour, want.tm_hour) << text;
    EXPECT_EQ(got.tm_min, want.tm_min) << text;
    EXPECT_EQ(got.tm_sec, want.tm_sec) << text;
  }
  // Two decoders that refused everything would agree on every round, so a minimum number of
  // accepted times is required.
  EXPECT_GT(accepted, 1000);
}

TEST(BerOracle, TimeComparisonMatchesOpenssl) {
  std::mt19937 rng(8);
  for (int i = 0; i < 5000; ++i) {
    std::vector<uint8_t> der[2];
    ASN1_TIME* t[2];
    for (int k = 0; k < 2; ++k) {
      const bool utc = rng() % 2 == 0;
      // Two-digit years 00 to 99 stand for 1950 to 2049, and the four-digit years cover the same
      // span. Elements of different forms can therefore fall in either order.
      unsigned year = utc ? rng() % 100 : 1950 + rng() % 100;
      std::string text = utc ? twoDigit(year) : std::to_string(year);
      // Days stop at 28, which exists in every month, so each element is a valid time and the
      // results for undecodable input do not come into play here.
      text += twoDigit(1 + rng() % 12) + twoDigit(1 + rng() % 28) + twoDigit(rng() % 24) +
              twoDigit(rng() % 60) + twoDigit(rng() % 60) + "Z";
      der[k] = {static_cast<uint8_t>(utc ? 23 : 24), static_cast<uint8_t>(text.size())};
      der[k].insert(der[k].end(), text.begin(), text.end());
      const unsigned char* p = der[k].data();
      t[k] = d2i_ASN1_TIME(nullptr, &p, static_cast<long>(der[k].size()));
      ASSERT_NE(t[k], nullptr);
    }
    // The values themselves are compared, not just their signs, so both sides must return exactly
    // -1, 0 or 1.
    EXPECT_EQ(QASN1_CompareTimeLen(der[0].data(), static_cast<uint32_t>(der[0].size()),
                                   der[1].data(), static_cast<uint32_t>(der[1].size())),
              ASN1_TIME_compare(t[0], t[1]));
    ASN1_TIME_free(t[0]);
    ASN1_TIME_free(t[1]);
  }
}

}  // namespace

namespace {

// Element headers against ASN1_get_object: for definite lengths both accept the same
// elements and agree on header and contents sizes. (libcrypto does not scan the indefinite
// form, and its header reader knows nothing of BIT STRING contents, so those stay out.)
TEST(BerOracle, DefiniteHeadersMatchAsn1GetObject) {
  std::mt19937 rng(21);
  // The entries whose low five bits are all set (1F, 3F, 9F, FF) start a tag number that continues
  // in further octets; the others are complete identifiers.
  const uint8_t firsts[] = {0x02, 0x04, 0x30, 0x31, 0xA0, 0x1F, 0x3F, 0x9F, 0xFF, 0x00};
  // Covers short lengths, long forms with 1 to 9 length octets and the reserved FF. The indefinite
  // octet 80 is absent on purpose.
  const uint8_t lengths[] = {0x00, 0x01, 0x05, 0x7F, 0x81, 0x82, 0x84, 0x85, 0x88, 0x89, 0xFF};
  int accepted = 0;
  for (int i = 0; i < 50000; ++i) {
    std::vector<uint8_t> der;
    der.push_back(firsts[rng() % sizeof firsts]);
    if ((der[0] & 0x1F) == 0x1F) {
      const int more = static_cast<int>(rng() % 4);
      // A set top bit means that another tag octet follows, and the octet after the loop has it
      // clear to end the number. Four octets at most give 28 bits.
      for (int k = 0; k < more; ++k) der.push_back(static_cast<uint8_t>(0x80 | rng()));
      der.push_back(static_cast<uint8_t>(rng() & 0x7F));
    }
    der.push_back(lengths[rng() % sizeof lengths]);
    const bool longForm = der.back() > 0x80;
    if (longForm) {
      const int k = der.back() & 0x7F;
      // Most length octets are zero, so that a long field often still holds a small value that
      // fits the data: 84 00 00 00 02 means 2. The cap of 12 leaves FF, which announces 127
      // octets, without enough of them.
      for (int j = 0; j < k && j < 12; ++j)
        der.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 3 : 0));
    }
    // libcrypto wants one octet more than a long-form length takes, so a header that ends
    // the data is left out.
    const size_t body = longForm ? 1 + rng() % 8 : rng() % 8;
    for (size_t j = 0; j < body; ++j) der.push_back(static_cast<uint8_t>(rng()));
    // No length drawn above is 80, so this meets only tag numbers whose first octet is 80, as in
    // 1F 80 05, which are padded with zero bits. They are kept out of the comparison.
    if (der.size() >= 2 && der[1] == 0x80) continue;

    const unsigned char* p = der.data();
    long length = 0;
    int tag = 0, cls = 0;
    const int ret = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(der.size()));
    // The 0x80 bit is also set when the contents would run past the data, the case in which
    // lengthBER returns 0.
    const bool theirs = (ret & 0x80) == 0 && (ret & 0x01) == 0;  // no error, not indefinite
    const uint32_t total = QASN1_lengthBER(der.data(), static_cast<uint32_t>(der.size()));
    ASSERT_EQ(total != 0, theirs) << toHex(der);
    if (!theirs) continue;
    ++accepted;
    // ASN1_get_object has moved p to the contents, so p - der.data() is the header size. For 04 01
    // 41 that is 2, and with length 1 the total is 3.
    EXPECT_EQ(total, static_cast<uint32_t>(p - der.data()) + static_cast<uint32_t>(length))
        << toHex(der);
  }
  EXPECT_GT(accepted, 5000);
}

}  // namespace
