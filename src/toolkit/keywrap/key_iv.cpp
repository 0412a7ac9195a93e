/*
 * Produces 8-byte IVs by XORing generator draws with octets taken from a seed text. One
 * process-wide generator, a state word and a 55-word table, serves all callers; the functions
 * ending in Locked expect its mutex to be held already. makeKeyIV reseeds it when the second
 * changes.
 */
#include "toolkit/keywrap/key_iv.h"

#include <cstring>
#include <ctime>
#include <mutex>

namespace {

struct Generator {
  std::mutex lock;
  uint32_t state = 0;
  uint32_t table[55] = {};
  uint32_t lastSeedTime = 0;
};

Generator& generator() {
  static Generator g;
  return g;
}

uint32_t step(uint32_t x) { return x * vriq::keywrap::kMultiplier + vriq::keywrap::kAddend; }

// The generator's lock held by the caller.
void seedLocked(Generator& g, uint32_t seed) {
  g.state = seed + vriq::keywrap::kAddend;
  for (uint32_t& word : g.table) {
    word = step(g.state);
    g.state ^= word;
  }
  g.state ^= step(g.state);
}

uint32_t drawLocked(Generator& g) {
  const uint32_t j = g.state % 55;
  // The slot handed out is refilled at once, and the result mixes the old word with the new state.
  const uint32_t out = g.table[j];
  g.table[j] = step(g.state);
  g.state ^= g.table[j];
  return out ^ g.state;
}

}  // namespace

// Leaves lastSeedTime alone, so a makeKeyIV call in a different second seeds again by time.
void _ss_InitRand32(uint32_t seed) {
  Generator& g = generator();
  std::lock_guard<std::mutex> hold(g.lock);
  seedLocked(g, seed);
}

uint32_t _ss_GenRand32() {
  Generator& g = generator();
  std::lock_guard<std::mutex> hold(g.lock);
  return drawLocked(g);
}

void _ss_InitializeKeyIV(const char16_t* seed, uint8_t iv[8]) {
  vriq::keywrap::makeKeyIV(seed, iv, static_cast<uint32_t>(std::time(nullptr)));
}

namespace vriq::keywrap {

void makeKeyIV(const char16_t* seed, uint8_t iv[8], uint32_t now) {
  uint8_t octets[8];
  std::memcpy(octets, kDefaultSeedOctets, 8);
  // The first 8 nonzero octets of the text in memory order.
  size_t filled = 0;
  // On a little-endian host "ab" replaces octets 0 and 1 with 61 62; the other six keep their
  // defaults.
  for (const char16_t* unit = seed; unit != nullptr && *unit != 0 && filled < 8; ++unit) {
    uint8_t bytes[2];
    std::memcpy(bytes, unit, 2);
    for (uint8_t b : bytes)
      if (b != 0 && filled < 8) octets[filled++] = b;
  }

  Generator& g = generator();
  std::lock_guard<std::mutex> hold(g.lock);
  // Within one second the sequence continues instead of restarting.
  if (now != g.lastSeedTime) {
    seedLocked(g, now);
    g.lastSeedTime = now;
    for (int i = 0; i < 129; ++i) drawLocked(g);
  }
  for (int i = 0; i < 8; ++i) {
    uint32_t draw = 0;
    do draw = drawLocked(g);
    while ((draw & 0xFF) == 0);
    iv[i] = static_cast<uint8_t>(draw & 0xFF) ^ octets[7 - i];
  }
}

}  // namespace vriq::keywrap
