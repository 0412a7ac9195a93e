#ifndef VRIQ_TOOLKIT_UNICODE_SEC_UNI_H
#define VRIQ_TOOLKIT_UNICODE_SEC_UNI_H

// 16-bit Unicode strings: arrays of char16_t in host order ending with a 0 unit.
// Lengths count units without the terminator, sizes bytes with it. The contracts follow
// the byte-string functions of the same names; no function checks for null arguments.

#include <cstddef>
#include <cstdint>

// Case folding under which every case-insensitive comparison of names is made.
// Only the low 16 bits of the argument are used.
char16_t MonoCase(uint32_t unit);

size_t SEC_unilen(const char16_t* s);
size_t SEC_unisize(const char16_t* s);

char16_t* SEC_unicpy(char16_t* dst, const char16_t* src);
// Returns the address of the terminator written into dst.
char16_t* SEC_unipcpy(char16_t* dst, const char16_t* src);
char16_t* SEC_unicat(char16_t* dst, const char16_t* src);
// Copies at most n units; writes one terminator only when fewer than n units were copied.
char16_t* SEC_unincpy(char16_t* dst, const char16_t* src, int32_t n);
// Appends at most n units and always a terminator.
char16_t* SEC_unincat(char16_t* dst, const char16_t* src, int32_t n);

// Differences of the first differing units (a minus b), 0 when equal.
int32_t SEC_unicmp(const char16_t* a, const char16_t* b);
int32_t SEC_uniicmp(const char16_t* a, const char16_t* b);
int32_t SEC_uninicmp(const char16_t* a, const char16_t* b, size_t n);

const char16_t* SEC_unichr(const char16_t* s, char16_t ch);
const char16_t* SEC_unirchr(const char16_t* s, char16_t ch);
// NULL when s is empty, even for an empty sub.
const char16_t* SEC_unistr(const char16_t* s, const char16_t* sub);
const char16_t* SEC_uniistr(const char16_t* s, const char16_t* sub);
const char16_t* SEC_unipbrk(const char16_t* s, const char16_t* set);

inline char16_t* SEC_unichr(char16_t* s, char16_t ch) {
  return const_cast<char16_t*>(SEC_unichr(static_cast<const char16_t*>(s), ch));
}
inline char16_t* SEC_unirchr(char16_t* s, char16_t ch) {
  return const_cast<char16_t*>(SEC_unirchr(static_cast<const char16_t*>(s), ch));
}
inline char16_t* SEC_unistr(char16_t* s, const char16_t* sub) {
  return const_cast<char16_t*>(SEC_unistr(static_cast<const char16_t*>(s), sub));
}
inline char16_t* SEC_uniistr(char16_t* s, const char16_t* sub) {
  return const_cast<char16_t*>(SEC_uniistr(static_cast<const char16_t*>(s), sub));
}
inline char16_t* SEC_unipbrk(char16_t* s, const char16_t* set) {
  return const_cast<char16_t*>(SEC_unipbrk(static_cast<const char16_t*>(s), set));
}

size_t SEC_unispn(const char16_t* s, const char16_t* set);
size_t SEC_unicspn(const char16_t* s, const char16_t* set);

char16_t* SEC_uniset(char16_t* s, char16_t ch);
char16_t* SEC_uninset(char16_t* s, char16_t ch, int32_t n);
char16_t* SEC_unirev(char16_t* s);

// Tokenizer; s NULL continues where this thread's last call stopped.
char16_t* SEC_unitok(char16_t* s, const char16_t* delimiters);

#endif
