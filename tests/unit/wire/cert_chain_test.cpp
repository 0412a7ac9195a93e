/*
 * Checks the two functions that turn the length fields of a certificate block between host and
 * little-endian wire order in place. They return the bytes covered, or 0 with the block untouched
 * when they refuse it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/wire/wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

void putHost(Bytes& b, uint32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}

void putLittle(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Two entries: 5 DER bytes, padding to 4, then 2 DER bytes.
Bytes chain(void (*put)(Bytes&, uint32_t)) {
  // The first entry takes 4 + 5 bytes and 3 of padding, so the second length sits at offset 12 and
  // the block ends at 18.
  Bytes b;
  put(b, 5);
  b.insert(b.end(), {0x30, 0x03, 0x02, 0x01, 0x01});
  b.insert(b.end(), {0, 0, 0});
  put(b, 2);
  b.insert(b.end(), {0x05, 0x00});
  return b;
}

TEST(CertChain, TurnsLengthsBothWays) {
  Bytes b = chain(putHost);
  EXPECT_EQ(__PutCertChainInWireOrder(2, b.data(), b.size()), 18u);
  EXPECT_EQ(b, chain(putLittle));
  EXPECT_EQ(__PutCertChainInMachineOrder(2, b.data(), b.size()), 18u);
  EXPECT_EQ(b, chain(putHost));
  // A single entry counts 4 + 5 bytes; padding after the last entry is not included.
  EXPECT_EQ(__PutCertChainInWireOrder(1, b.data(), b.size()), 9u);
  EXPECT_EQ(__PutCertChainInWireOrder(0, b.data(), b.size()), 0u);
}

TEST(CertChain, RefusesEntriesPastTheBlock) {
  const Bytes whole = chain(putLittle);
  // The cuts fall before the first length, inside it, one byte short of the first DER, inside the
  // second length and one byte short of the end. In the last two the first entry is complete, yet
  // it must stay unturned.
  for (size_t cut : {0, 3, 8, 13, 17}) {
    Bytes b(whole.begin(), whole.begin() + cut);
    const Bytes before = b;
    EXPECT_EQ(__PutCertChainInMachineOrder(2, b.data(), b.size()), 0u) << cut;
    EXPECT_EQ(__PutCertChainInWireOrder(2, b.data(), b.size()), 0u) << cut;
    EXPECT_EQ(b, before);
  }
  Bytes b = whole;
  EXPECT_EQ(__PutCertChainInMachineOrder(3, b.data(), b.size()), 0u);  // a third is missing
  EXPECT_EQ(b, whole);
}

TEST(CertChain, MachineOrderStopsAtAZeroLength) {
  Bytes b = chain(putLittle);
  // Two bytes bring 18 up to 20, where the third length goes, ending the block at 24. Machine
  // order refuses a zero length, while wire order accepts it.
  b.insert(b.end(), {0, 0});  // padding
  putLittle(b, 0);
  const Bytes before = b;
  EXPECT_EQ(__PutCertChainInMachineOrder(3, b.data(), b.size()), 0u);
  EXPECT_EQ(b, before);
  EXPECT_EQ(__PutCertChainInWireOrder(3, b.data(), b.size()), 24u);
}

}  // namespace
