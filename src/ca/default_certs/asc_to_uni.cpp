/*
 * Widens a byte string in one do-while pass.
 */
#include "ca/default_certs/asc_to_uni.h"

#include <cstddef>

char16_t* AscToUni(const char* in, char16_t* out) {
  size_t i = 0;
  do {
    // Without unsigned char, a signed 0xE9 would widen to 0xFFE9.
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(in[i]));
  } while (in[i++] != 0);
  return out;
}
