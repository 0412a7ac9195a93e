// The element reader: headers, lengths, the indefinite form, BIT STRING, bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_support/hex.h"
#include "toolkit/asn1/qasn1.h"

namespace {

// The total includes the header. contentsLength is what the slot reports, which for a primitive
// BIT STRING is one less than the encoded length: 03 02 07 80 has total 4 and contents 1.
struct SizeCase {
  const char* what;
  const char* der;
  uint32_t total;  // 0: malformed
  uint32_t contentsLength;
};

// Leading zeros in a length are harmless however many there are: 04 86 with value 1 is 1 + 1 + 6 +
// 1 = 9 octets. The limit is on the value, not on the octet count. Tag numbers are limited to 31
// bits: 87 FF FF FF 7F is 3 + 4 * 7 = 31 one bits and passes. Inside the indefinite form only 00
// 00 closes, so 00 01 41 is an ordinary element of three octets.
const SizeCase kSizes[] = {
    {"short form", "02 01 05", 3, 1},
    {"empty sequence", "30 00", 2, 0},
    {"long form below 128 (non-minimal)", "30 81 03 02 01 05", 6, 3},
    {"four length octets, non-minimal", "04 84 00 00 00 01 41", 7, 1},
    {"leading zero length octets beyond 32 bits still fit", "04 86 00 00 00 00 00 01 41", 9, 1},
    {"length value above 32 bits", "04 85 01 00 00 00 00", 0, 0},
    {"length 0xFFFFFFFF cannot fit", "04 84 FF FF FF FF 00", 0, 0},
    {"length one past the data", "04 03 41 42", 0, 0},
    {"length octets run past the data", "04 82 01", 0, 0},
    {"no length octet", "04", 0, 0},
    {"empty input", "", 0, 0},
    {"reserved length octet FF with too few octets", "04 FF 00", 0, 0},
    {"high tag three octets", "1F 81 01 01 41", 5, 1},
    {"high tag running past the data", "1F 81", 0, 0},
    {"high tag above 31 bits", "1F 88 80 80 80 80 00 00", 0, 0},
    {"high tag of 31 bits", "1F 87 FF FF FF 7F 00", 7, 0},
    {"indefinite", "30 80 02 01 05 00 00", 7, 5},
    {"indefinite nested", "30 80 30 80 02 01 05 00 00 00 00", 11, 9},
    {"indefinite without end", "30 80 02 01 05 00", 0, 0},
    {"indefinite inner runs past", "30 80 02 05 05 00 00", 0, 0},
    {"indefinite primitive", "04 80 41 00 00", 0, 0},
    {"indefinite with a primitive indefinite inside", "30 80 04 80 00 00 00 00", 0, 0},
    {"00 xx inside indefinite is an element", "30 80 00 01 41 00 00", 7, 5},
    {"bit string", "03 02 07 80", 4, 1},
    {"empty bit string", "03 01 00", 3, 0},
    {"bit string without unused-bits octet", "03 00", 0, 0},
    {"bit string with 8 unused bits", "03 02 08 80", 0, 0},
    {"bit string with 0xFF unused bits", "03 03 FF 00 00", 0, 0},
    {"constructed bit string keeps its contents", "23 03 03 01 00", 5, 3},
};

TEST(BerReader, SizesAndContentsTable) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> der = hex(c.der);
    // data() of an empty vector may be null. A non-null pointer with length 0 keeps the
    // empty-input row apart from the null pointer, which has its own test.
    const uint8_t* p = der.empty() ? reinterpret_cast<const uint8_t*>("") : der.data();
    EXPECT_EQ(QASN1_lengthBER(p, static_cast<uint32_t>(der.size())), c.total);
    QASN1_entryBlock slot{nullptr, 0};
    int32_t rc = QASN1_decodeBERPtrLen(p, static_cast<uint32_t>(der.size()), &slot);
    // For a malformed element only the result is checked; what the slot then holds is not part of
    // the contract tested here.
    if (c.total == 0) {
      EXPECT_EQ(rc, -1);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(slot.length, c.contentsLength);
    // Contents always end where the element ends (the closing 00 00 of the indefinite form
    // belongs to the contents).
    EXPECT_EQ(slot.data + slot.length, p + c.total);
  }
}

TEST(BerReader, NullElementIsMalformed) {
  QASN1_entryBlock slot{nullptr, 0};
  // The pointer is checked before the claimed 10 octets are touched.
  EXPECT_EQ(QASN1_lengthBER(nullptr, 10), 0u);
  EXPECT_EQ(QASN1_decodeBERPtrLen(nullptr, 10, &slot), -1);
  EXPECT_EQ(QASN1_decodeBERLen(nullptr, 10, &slot), -1);
}

TEST(BerReader, BitStringContentsLeaveOutUnusedBitsOctet) {
  std::vector<uint8_t> der = hex("03 03 04 A0 F0");
  QASN1_entryBlock slot{nullptr, 0};
  ASSERT_EQ(QASN1_decodeBERPtrLen(der.data(), 5, &slot), 0);
  // The encoded length is 3, but the octet 04 is dropped and the slot starts at A0. A caller that
  // needs the number of unused bits must read it from the element.
  EXPECT_EQ(toHex(slot.data, slot.length), "A0 F0");
}

// A small certificate-like structure; every proper prefix must be refused.
const char* kFixture =
    "30 29 30 1C A0 03 02 01 02 02 01 07 30 0D 06 09 2A 86 48 86 F7 0D 01 01 05 05 00"
    " 30 03 31 01 41 30 05 06 03 55 1D 0F 03 02 00 FF";

TEST(BerReader, EveryTruncationIsMalformed) {
  std::vector<uint8_t> der = hex(kFixture);
  // The full fixture, 2 + 41 = 43 octets, has to pass first. Otherwise the refusals below could
  // come from a broken fixture instead of the cut.
  ASSERT_EQ(QASN1_lengthBER(der.data(), static_cast<uint32_t>(der.size())), der.size());
  // Two elements taken whole, then a BIT STRING, the outline of a signed structure.
  static const QASN1_templateEntry fields[] = {{0, 0, 0}, {1, 0, 0}, {2, 0x03, 0}, {0, 0x30, -1}};
  for (size_t n = 0; n < der.size(); ++n) {
    // A copy of exactly n octets, so that the sanitizers see any read past them.
    std::vector<uint8_t> cut(der.begin(), der.begin() + static_cast<long>(n));
    const uint8_t* p = cut.empty() ? nullptr : cut.data();
    EXPECT_EQ(QASN1_lengthBER(p, static_cast<uint32_t>(n)), 0u) << n;
    QASN1_entryBlock slots[3] = {};
    // Any non-zero result counts as refusal, since the decoder has two failure codes, -1 and 1.
    EXPECT_NE(QASN1_decodePtrLen(p, static_cast<uint32_t>(n), slots, fields), 0) << n;
  }
}

TEST(BerReader, DeepIndefiniteNestingIsScannedWithoutRecursion) {
  // The input is 800,000 octets of pure nesting. A scan using one stack frame for each level would
  // risk exhausting the stack.
  const size_t depth = 200000;
  std::vector<uint8_t> der;
  for (size_t i = 0; i < depth; ++i) der.insert(der.end(), {0x30, 0x80});
  for (size_t i = 0; i < depth; ++i) der.insert(der.end(), {0x00, 0x00});
  EXPECT_EQ(QASN1_lengthBER(der.data(), static_cast<uint32_t>(der.size())), der.size());
  // Removing the last octet leaves only the outermost element unclosed, so the scan must still
  // know its depth after 199,999 closings.
  der.pop_back();
  EXPECT_EQ(QASN1_lengthBER(der.data(), static_cast<uint32_t>(der.size())), 0u);
}

TEST(BerReader, DeepDefiniteNestingReadsOneLevelAtATime) {
  // 30 05 30 03 30 01 ... built from the inside out.
  std::vector<uint8_t> der = {0x05, 0x00};
  for (int i = 0; i < 1000; ++i) {
    std::vector<uint8_t> outer = {0x30};
    uint8_t len[8];
    uint32_t n = static_cast<uint32_t>(der.size());
    if (n < 128) {
      outer.push_back(static_cast<uint8_t>(n));
    } else {
      len[0] = static_cast<uint8_t>(n >> 8);
      len[1] = static_cast<uint8_t>(n);
      // Two length octets are used from 128 on, even where one would do, as in 82 00 80. They
      // suffice to the end: the first 63 levels add 2 octets each, the other 937 add 4, giving
      // 3876 in all.
      outer.insert(outer.end(), {0x82, len[0], len[1]});
    }
    outer.insert(outer.end(), der.begin(), der.end());
    der.swap(outer);
  }
  // Identifier 0 returns the inner element with its header, so each decode removes exactly one 30
  // layer and its slot can be the input of the next.
  static const QASN1_templateEntry one[] = {{0, 0, 0}, {0, 0x30, -1}};
  const uint8_t* p = der.data();
  uint32_t n = static_cast<uint32_t>(der.size());
  int levels = 0;
  QASN1_entryBlock slot{};
  while (p[0] == 0x30) {
    ASSERT_EQ(QASN1_decodePtrLen(p, n, &slot, one), 0);
    p = slot.data;
    n = slot.length;
    ++levels;
  }
  EXPECT_EQ(levels, 1000);
  EXPECT_EQ(toHex(p, n), "05 00");
}

TEST(BerReader, CopyingSingleElement) {
  std::vector<uint8_t> der = hex("04 03 41 42 43");
  uint8_t buf[3] = {};
  // In the copying form the slot's length is the capacity on entry and the size of the contents on
  // return.
  QASN1_entryBlock slot{buf, 2};  // too small: length only
  ASSERT_EQ(QASN1_decodeBERLen(der.data(), 5, &slot), 0);
  EXPECT_EQ(slot.length, 3u);
  EXPECT_EQ(buf[0], 0);
  // The first call left 3 in slot.length, so the same slot now passes as large enough. That is
  // true only because buf really has 3 octets; after a short result the caller must supply that
  // room before calling again.
  ASSERT_EQ(QASN1_decodeBERLen(der.data(), 5, &slot), 0);  // capacity now 3
  EXPECT_EQ(toHex(buf, 3), "41 42 43");
  EXPECT_EQ(slot.data, buf);
}

// 0 means the same element, 1 a different one and -1 that at least one of the two is malformed.
// The 1 says nothing about order.
struct CompareCase {
  const char* a;
  const char* b;
  int32_t result;
};

// The form of the length does not matter: 04 01 41 equals 04 81 01 41. The identifier does,
// including the later octets of a high tag, and so does the unused-bits octet that slots leave
// out, which is why 07 80 and 00 80 differ.
const CompareCase kCompares[] = {
    {"04 01 41", "04 81 01 41", 0},
    {"04 01 41", "04 01 42", 1},
    {"04 01 41", "0C 01 41", 1},
    {"04 01 41", "04 02 41 41", 1},
    {"1F 81 01 01 41", "1F 81 02 01 41", 1},
    {"03 02 07 80", "03 02 00 80", 1},
    {"03 02 07 80", "03 82 00 02 07 80", 0},
    {"04 02 41", "04 01 41", -1},
    {"04 01 41", "04 05", -1},
};

TEST(BerReader, CompareTable) {
  for (const CompareCase& c : kCompares) {
    std::vector<uint8_t> a = hex(c.a), b = hex(c.b);
    EXPECT_EQ(QASN1_compareBERLen(a.data(), static_cast<uint32_t>(a.size()), b.data(),
                                  static_cast<uint32_t>(b.size())),
              c.result)
        << c.a << " / " << c.b;
  }
}

}  // namespace
