// The IV generator: a model of the table generator written from its description, the seed
// octets and the reseeding each new second.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "toolkit/keywrap/key_iv.h"

namespace {

using vriq::keywrap::kAddend;
using vriq::keywrap::kMultiplier;

struct Model {
  uint32_t state = 0;
  uint32_t table[55] = {};
  void seed(uint32_t s) {
    state = s + kAddend;
    for (uint32_t& w : table) {
      w = state * kMultiplier + kAddend;
      state ^= w;
    }
    state ^= state * kMultiplier + kAddend;
  }
  uint32_t draw() {
    uint32_t j = state % 55, out = table[j];
    table[j] = state * kMultiplier + kAddend;
    state ^= table[j];
    return out ^ state;
  }
  std::array<uint8_t, 8> iv(const uint8_t octets[8]) {
    std::array<uint8_t, 8> out{};
    for (int i = 0; i < 8; ++i) {
      uint32_t d;
      do d = draw();
      while ((d & 0xFF) == 0);
      out[size_t(i)] = uint8_t(d) ^ octets[7 - i];
    }
    return out;
  }
};

std::array<uint8_t, 8> make(const char16_t* seed, uint32_t now) {
  std::array<uint8_t, 8> iv{};
  vriq::keywrap::makeKeyIV(seed, iv.data(), now);
  return iv;
}

}  // namespace

TEST(KeyIv, GeneratorFollowsItsDefinition) {
  Model m;
  m.seed(77);
  _ss_InitRand32(77);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(_ss_GenRand32(), m.draw()) << i;
}

TEST(KeyIv, NewSecondReseedsAndDiscardsThenTheSameSecondContinues) {
  const uint8_t octets[8] = {'C', 'N', '=', 'a', 'l', 'i', 'c', 'e'};
  Model m;
  m.seed(1000001);
  for (int i = 0; i < 129; ++i) m.draw();
  EXPECT_EQ(make(u"CN=alice.O=ACME", 1000001), m.iv(octets));
  // Same second, same seed: the sequence goes on, so the IV differs.
  std::array<uint8_t, 8> second = make(u"CN=alice.O=ACME", 1000001);
  EXPECT_EQ(second, m.iv(octets));
  EXPECT_NE(second, make(u"CN=alice.O=ACME", 1000002));  // reseeded, the model is not
  Model fresh;
  fresh.seed(1000003);
  for (int i = 0; i < 129; ++i) fresh.draw();
  EXPECT_EQ(make(u"CN=alice.O=ACME", 1000003), fresh.iv(octets));
}

TEST(KeyIv, SeedOctetsSkipZerosAndKeepTheDefaultsForWhatIsMissing) {
  struct Case {
    const char16_t* seed;
    uint8_t octets[8];
  };
  const uint8_t* d = vriq::keywrap::kDefaultSeedOctets;
  const Case cases[] = {
      {u"AB", {'A', 'B', d[2], d[3], d[4], d[5], d[6], d[7]}},
      {u"", {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}},
      {nullptr, {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}},
      {u"\u4142\u0043", {0, 0, 0, d[3], d[4], d[5], d[6], d[7]}},  // filled below by byte order
  };
  uint32_t now = 2000000;
  for (const Case& c : cases) {
    uint8_t octets[8];
    std::memcpy(octets, c.octets, 8);
    if (c.seed && c.seed[0] == u'\u4142') {
      uint8_t bytes[4];
      std::memcpy(bytes, c.seed, 4);
      size_t n = 0;
      for (uint8_t b : bytes)
        if (b) octets[n++] = b;
    }
    Model m;
    m.seed(now);
    for (int i = 0; i < 129; ++i) m.draw();
    EXPECT_EQ(make(c.seed, now), m.iv(octets));
    ++now;
  }
}

TEST(KeyIv, AsciiSeedGivesTheSameOctetsInEitherByteOrder) {
  // The same text with its units byte-swapped: the nonzero octets are the same. Each IV is
  // the first of its second, so both start from the same generator state.
  char16_t swapped[] = {char16_t(u'X' << 8), char16_t(u'Y' << 8), char16_t(u'Z' << 8), 0};
  const std::array<uint8_t, 8> plain = make(u"XYZ", 3000000);
  make(u"", 3000001);
  const std::array<uint8_t, 8> other = make(swapped, 3000000);
  EXPECT_EQ(plain, other);
}
