/*
 * Implements length, copy, compare, search and fill operations on zero-terminated 16-bit strings.
 * Copying and appending build on SEC_unipcpy and SEC_unilen, and the set searches on inSet. The
 * case-insensitive functions pass both sides through MonoCase, so they agree on which units are
 * equal. Destinations carry no size, so the caller must provide the room.
 */
#include "toolkit/unicode/sec_uni.h"

namespace {

bool inSet(char16_t u, const char16_t* set) {
  for (; *set != 0; ++set)
    if (*set == u) return true;
  return false;
}

}  // namespace

size_t SEC_unilen(const char16_t* s) {
  const char16_t* p = s;
  while (*p != 0) ++p;
  return static_cast<size_t>(p - s);
}

size_t SEC_unisize(const char16_t* s) { return (SEC_unilen(s) + 1) * sizeof(char16_t); }

char16_t* SEC_unicpy(char16_t* dst, const char16_t* src) {
  SEC_unipcpy(dst, src);
  return dst;
}

char16_t* SEC_unipcpy(char16_t* dst, const char16_t* src) {
  // The unit is copied before it is tested, so the terminator is copied too and dst ends on it.
  while ((*dst = *src) != 0) {
    ++dst;
    ++src;
  }
  return dst;
}

char16_t* SEC_unicat(char16_t* dst, const char16_t* src) {
  SEC_unipcpy(dst + SEC_unilen(dst), src);
  return dst;
}

char16_t* SEC_unincpy(char16_t* dst, const char16_t* src, int32_t n) {
  int32_t i = 0;
  while (i < n && src[i] != 0) {
    dst[i] = src[i];
    ++i;
  }
  // Unlike strncpy, the rest is not padded: "ab" with n = 5 writes three units. With n of 0 or
  // less nothing is written.
  if (i < n) dst[i] = 0;
  return dst;
}

char16_t* SEC_unincat(char16_t* dst, const char16_t* src, int32_t n) {
  char16_t* end = dst + SEC_unilen(dst);
  for (int32_t i = 0; i < n && *src != 0; ++i) *end++ = *src++;
  *end = 0;
  return dst;
}

int32_t SEC_unicmp(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int32_t>(*a) - static_cast<int32_t>(*b);
}

int32_t SEC_uniicmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const int32_t fa = MonoCase(*a), fb = MonoCase(*b);
    // Stopping at the end of a is enough: had b ended first, the folds would normally differ
    // there.
    if (fa != fb || *a == 0) return fa - fb;
  }
}

int32_t SEC_uninicmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t fa = MonoCase(a[i]), fb = MonoCase(b[i]);
    if (fa != fb || a[i] == 0) return fa - fb;
  }
  return 0;
}

const char16_t* SEC_unichr(const char16_t* s, char16_t ch) {
  for (;; ++s) {
    // Testing for ch before the end lets a search for 0 return the terminator's address.
    if (*s == ch) return s;
    if (*s == 0) return nullptr;
  }
}

const char16_t* SEC_unirchr(const char16_t* s, char16_t ch) {
  const char16_t* last = nullptr;
  for (;; ++s) {
    if (*s == ch) last = s;
    if (*s == 0) return last;
  }
}

namespace {

// Tries each start in s in turn; fold is applied to both sides, so the same loop serves exact and
// case-insensitive searches.
template <typename Fold>
const char16_t* find(const char16_t* s, const char16_t* sub, Fold fold) {
  if (*s == 0) return nullptr;
  for (; *s != 0; ++s) {
    size_t i = 0;
    while (sub[i] != 0 && s[i] != 0 && fold(s[i]) == fold(sub[i])) ++i;
    if (sub[i] == 0) return s;
    // Later starts leave even fewer units: "abd" in "abcab" is given up at the second "ab".
    if (s[i] == 0) return nullptr;  // the rest of s is shorter than sub
  }
  return nullptr;
}

}  // namespace

const char16_t* SEC_unistr(const char16_t* s, const char16_t* sub) {
  return find(s, sub, [](char16_t u) { return u; });
}

const char16_t* SEC_uniistr(const char16_t* s, const char16_t* sub) {
  return find(s, sub, [](char16_t u) { return MonoCase(u); });
}

const char16_t* SEC_unipbrk(const char16_t* s, const char16_t* set) {
  for (; *s != 0; ++s)
    if (inSet(*s, set)) return s;
  return nullptr;
}

size_t SEC_unispn(const char16_t* s, const char16_t* set) {
  size_t n = 0;
  while (s[n] != 0 && inSet(s[n], set)) ++n;
  return n;
}

size_t SEC_unicspn(const char16_t* s, const char16_t* set) {
  size_t n = 0;
  while (s[n] != 0 && !inSet(s[n], set)) ++n;
  return n;
}

char16_t* SEC_uniset(char16_t* s, char16_t ch) {
  for (char16_t* p = s; *p != 0; ++p) *p = ch;
  return s;
}

char16_t* SEC_uninset(char16_t* s, char16_t ch, int32_t n) {
  for (int32_t i = 0; i < n && s[i] != 0; ++i) s[i] = ch;
  return s;
}

char16_t* SEC_unirev(char16_t* s) {
  size_t n = SEC_unilen(s);
  // Swaps from both ends inwards; with an odd length the middle unit stays in place.
  for (size_t i = 0; i < n / 2; ++i) {
    char16_t t = s[i];
    s[i] = s[n - 1 - i];
    s[n - 1 - i] = t;
  }
  return s;
}
