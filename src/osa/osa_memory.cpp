#include "osa/osa_memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

void* OSA_memcpy(void* dst, const void* src, size_t n) { return n == 0 ? dst : std::memcpy(dst, src, n); }

void* OSA_memmove(void* dst, const void* src, size_t n) { return n == 0 ? dst : std::memmove(dst, src, n); }

void* OSA_memset(void* dst, int value, size_t n) { return n == 0 ? dst : std::memset(dst, value, n); }

void* OSA_memchr(const void* p, int c, size_t n) {
  return n == 0 ? nullptr : const_cast<void*>(std::memchr(p, c & 0xFF, n));
}

int32_t OSA_memcmp(const void* a, const void* b, size_t n) {
  if (a == b || n == 0) return 0;
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  // Compared by hand because memcmp promises only the sign of its result: 0x01 against 0xFF gives
  // -254 here.
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return static_cast<int32_t>(x[i]) - static_cast<int32_t>(y[i]);
  }
  return 0;
}

uint32_t OSA_UnicodeLength(const char16_t* s) {
  return s == nullptr ? 0 : static_cast<uint32_t>(std::char_traits<char16_t>::length(s));
}

uint32_t OSA_UnicodeSize(const char16_t* s) {
  // Two characters take (2 + 1) * 2 = 6 bytes; an empty string takes 2, unlike null.
  return s == nullptr ? 0 : (OSA_UnicodeLength(s) + 1) * static_cast<uint32_t>(sizeof(char16_t));
}

uint8_t* OSA_CopyBytes(const void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(std::malloc(n != 0 ? n : 1));
  if (p != nullptr && n != 0) std::memcpy(p, data, n);
  return p;
}

char16_t* OSA_CopyUnits(const char16_t* s, size_t units) {
  auto* p = static_cast<char16_t*>(std::malloc((units + 1) * sizeof(char16_t)));
  if (p == nullptr) return nullptr;
  if (units != 0) std::memcpy(p, s, units * sizeof(char16_t));
  p[units] = 0;
  return p;
}
