/*
 * Folds a unit by table inside four ranges and returns it unchanged elsewhere: 0x41 reads
 * kMonoCaseLow[0x41], while U+0600 maps to itself.
 */
#include "toolkit/unicode/monocase_tables.h"
#include "toolkit/unicode/sec_uni.h"

using namespace vriq::unicode;

char16_t MonoCase(uint32_t unit) {
  const char16_t u = static_cast<char16_t>(unit & 0xFFFF);
  if (u < 0x0600) return kMonoCaseLow[u];
  if (u < 0x10A0) return u;
  if (u <= 0x10C5) return kMonoCaseGeorgian[u - 0x10A0];
  if (u < 0x24B6) return u;
  if (u <= 0x24CF) return kMonoCaseCircled[u - 0x24B6];
  if (u < 0xFE30) return u;
  if (u <= 0xFFE6) return kMonoCaseCompat[u - 0xFE30];
  return u;
}
