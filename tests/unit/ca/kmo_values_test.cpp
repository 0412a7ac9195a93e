// A key material object's chain values and the certificate names in KMO DNs.

#include <gtest/gtest.h>

#include <vector>

#include "ca/kmo/kmo_chain.h"
#include "ca/kmo/kmo_names.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::ca::ChainValue;

// The four header bytes are a u16 root flag and a u16 position, with nothing to mark their byte
// order; the position decides it for both. Bytes 00 02 read little-endian give 512, so the header
// is taken as big-endian: position 2, root flag 1. FF 00 gives 255, which stands.
TEST(ChainValue, ByteOrderOfTheHeader) {
  struct Case {
    const char* name;
    std::vector<uint8_t> value;
    uint16_t root, position;
  } cases[] = {
      {"little-endian", {0x01, 0x00, 0x02, 0x00, 0x30, 0x00}, 1, 2},
      {"big-endian: the little-endian position is 0x0200", {0x00, 0x01, 0x00, 0x02, 0x30, 0x00}, 1, 2},
      {"position 255 stays little-endian", {0x00, 0x00, 0xFF, 0x00, 0x30}, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainValue v;
    ASSERT_TRUE(vriq::ca::readChainValue(c.value.data(), static_cast<uint32_t>(c.value.size()), v));
    EXPECT_EQ(v.rootFlag, c.root);
    EXPECT_EQ(v.position, c.position);
    EXPECT_EQ(v.der, c.value.data() + 4);
    EXPECT_EQ(v.length, c.value.size() - 4);
  }
}

TEST(ChainValue, ShorterThanItsHeaderIsSkipped) {
  for (uint32_t size : {0u, 1u, 3u}) {
    SCOPED_TRACE(size);
    // Size 0 still gets one element, because data() of an empty vector may be null and the length
    // alone should cause the refusal.
    std::vector<uint8_t> value(size ? size : 1, 0x01);
    ChainValue v;
    EXPECT_FALSE(vriq::ca::readChainValue(value.data(), size, v));
  }
  // Exactly four bytes is the smallest value accepted, leaving a certificate of length 0.
  uint8_t header[4] = {0, 0, 1, 0};
  ChainValue v;
  EXPECT_TRUE(vriq::ca::readChainValue(header, 4, v));
  EXPECT_EQ(v.length, 0u);
}

// The value keeps only a pointer to the bytes, so der must be a vector that outlives it, not a
// temporary.
ChainValue at(uint16_t position, uint16_t root, const std::vector<uint8_t>& der) {
  return ChainValue{root, position, der.data(), static_cast<uint32_t>(der.size())};
}

// Each block entry is a little-endian u32 length, the bytes, then zeros to a multiple of four, the
// last entry included: 3 bytes take one zero, 1 byte takes three, 4 take none.
TEST(AssembleChain, PositionsInOrderTheLastReadWinsGapsAreLeftOut) {
  const std::vector<uint8_t> a = {0xA1, 0xA2, 0xA3}, b = {0xB1}, c = {0xC1, 0xC2, 0xC3, 0xC4};
  struct Case {
    const char* name;
    std::vector<ChainValue> values;
    std::vector<uint8_t> block;
    uint32_t count, root;
  } cases[] = {
      {"two in reverse order, root last",
       {at(2, 1, b), at(1, 0, a)},
       {3, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0, 1, 0, 0, 0, 0xB1, 0, 0, 0},
       2,
       2},
      {"positions 1 and 3 of two values: 3 is left out", {at(1, 0, a), at(3, 1, c)}, {3, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0}, 1, 99},
      {"two at position 1: the one read later", {at(1, 0, a), at(1, 0, c)}, {4, 0, 0, 0, 0xC1, 0xC2, 0xC3, 0xC4}, 1, 99},
      {"position 0 is left out", {at(0, 1, a)}, {}, 0, 99},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Stale starting values show what the call writes: the block and count are replaced even when
    // nothing is kept, while root stays 99 unless a kept value carries the root flag.
    std::vector<uint8_t> block = {0xEE};
    uint32_t count = 7, root = 99;
    vriq::ca::assembleChain(t.values, block, &count, &root);
    EXPECT_EQ(block, t.block);
    EXPECT_EQ(count, t.count);
    EXPECT_EQ(root, t.root);
  }
}

// The name is the first component without its type, cut at the last " - "; an escaped dot does not
// end the component, and its backslash is kept.
TEST(CertificateName, FromKMODNs) {
  struct Case {
    const char* name;
    const char16_t* dn;
    int32_t code;
    const char16_t* certificateName;
  } cases[] = {
      {"plain", u"CN=SSL CertificateIP - SRV1.OU=Servers.O=ACME", 0, u"SSL CertificateIP"},
      {"leading dot", u".CN=SSL - SRV1.O=ACME.T=ACME.", 0, u"SSL"},
      {"escaped dots of an address stay in the name", u"CN=IP AG 10\\.1\\.2\\.3 - SRV1.O=ACME", 0,
       u"IP AG 10\\.1\\.2\\.3"},
      {"the last \" - \" of the first component", u"CN=a - b - SRV1.O=x - y", 0, u"a - b"},
      {"one-letter type", u"O=x - y.T=z", 0, u"x"},
      {"no type", u"kmo - SRV1", 0, u"kmo"},
      {"\" - \" only in a later component", u"CN=plain.OU=a - b", VRIQ_ERR_NAME_PART_MISSING, nullptr},
      {"no \" - \" at all", u"CN=plain", VRIQ_ERR_NAME_PART_MISSING, nullptr},
      {"empty", u"", VRIQ_ERR_NAME_PART_MISSING, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t out[256] = {u'#', 0};
    EXPECT_EQ(vriq::ca::certificateNameOf(c.dn, out, 256), c.code);
    // Refused cases have a null expected name, which must not be compared as a string.
    if (c.code == 0) { EXPECT_EQ(std::u16string(out), c.certificateName); }
  }
}

// The room counts the terminating zero: 255 units fit in 256, and 300 are refused, not cut short.
TEST(CertificateName, LongerThanTheRoomIsRefused) {
  const std::u16string dn = u"CN=" + std::u16string(300, u'n') + u" - SRV1.O=ACME";
  char16_t out[256] = {};
  EXPECT_EQ(vriq::ca::certificateNameOf(dn.c_str(), out, 256), VRIQ_ERR_BUFFER_TOO_SMALL);
  const std::u16string fits = u"CN=" + std::u16string(255, u'n') + u" - SRV1.O=ACME";
  EXPECT_EQ(vriq::ca::certificateNameOf(fits.c_str(), out, 256), 0);
}

}  // namespace
