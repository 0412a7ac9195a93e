#ifndef VRIQ_TOOLKIT_KEYWRAP_KEY_IV_H
#define VRIQ_TOOLKIT_KEYWRAP_KEY_IV_H

// The 8-byte IV of a key wrap, made from a process-wide table generator, the time and a
// seed string. Every seeding and draw, and the whole of one IV, run under the generator's
// own mutex.

#include <cstdint>

// Seeds the generator.
void _ss_InitRand32(uint32_t seed);
// One draw.
uint32_t _ss_GenRand32();
// An IV from the seed string (NUL-terminated 16-bit text; NULL counts as empty).
void _ss_InitializeKeyIV(const char16_t* seed, uint8_t iv[8]);

namespace vriq::keywrap {

// The IV as _ss_InitializeKeyIV makes it at the time `now` (seconds).
void makeKeyIV(const char16_t* seed, uint8_t iv[8], uint32_t now);

// The generator's constants and the IV's fixed octets. The state moves by
// s -> s XOR (s * M + A) alone, which with an odd M settles on one value within 32 draws;
// an even M keeps it cycling (these constants give cycles of hundreds to thousands of draws).
constexpr uint32_t kMultiplier = 0x99DDCE42u;
constexpr uint32_t kAddend = 0x95754AF9u;
constexpr uint8_t kDefaultSeedOctets[8] = {0x5A, 0x3C, 0x96, 0xE1, 0x2D, 0x78, 0xB4, 0x0F};
constexpr uint8_t kMode2IV[8] = {0xC3, 0x1E, 0x74, 0x09, 0xA8, 0x5D, 0x62, 0xF7};

}  // namespace vriq::keywrap

#endif
