/*
 * Measures, copies and splits names held in fixed buffers. The copying functions measure the
 * source within the capacity first and write only when it fits. The split makes no copy: its
 * results point into the caller's buffer and live only as long as that does.
 */
#include "core/session/names.h"

#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

size_t boundedLength(const char16_t* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n] != 0) ++n;
  return n;
}

int32_t copyName(char16_t* dst, size_t capacity, const char16_t* src) {
  if (capacity == 0) return VRIQ_ERR_BAD_PARAMETER;
  const size_t n = boundedLength(src, capacity);
  if (n >= capacity) return VRIQ_ERR_BAD_PARAMETER;
  for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  dst[n] = 0;
  return 0;
}

int32_t makeTreeBase(char16_t* dst, size_t capacity, const char16_t* tree) {
  const size_t n = boundedLength(tree, capacity);
  // The two dots and the terminator take three units, so 256 leave 253 for the tree. Testing
  // capacity first keeps the unsigned subtraction from wrapping.
  if (capacity < 3 || n > capacity - 3) return VRIQ_ERR_BAD_PARAMETER;
  dst[0] = u'.';
  for (size_t i = 0; i < n; ++i) dst[i + 1] = tree[i];
  dst[n + 1] = u'.';
  dst[n + 2] = 0;
  return 0;
}

void splitServerName(char16_t* name, char16_t** server, char16_t** tree) {
  if (name[0] == u'.') ++name;
  *server = name;
  *tree = nullptr;
  char16_t* marker = SEC_unistr(name, U_T1);
  if (marker == nullptr) marker = SEC_unistr(name, U_T2);
  if (marker == nullptr) return;
  *marker = 0;
  char16_t* t = marker + 3;
  const size_t n = SEC_unilen(t);
  if (n > 0 && t[n - 1] == u'.') t[n - 1] = 0;
  *tree = t;
}
