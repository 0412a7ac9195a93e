/*
 * Splits a string in place, overwriting the delimiter after each token with 0 and remembering the
 * resume point per thread, so a thread can walk one string at a time.
 */
#include "toolkit/unicode/sec_uni.h"

namespace {

bool isDelimiter(char16_t u, const char16_t* delimiters) {
  for (; *delimiters != 0; ++delimiters)
    if (*delimiters == u) return true;
  return false;
}

// Where this thread's tokenizing stopped; null until it first tokenizes.
thread_local char16_t* tokPosition = nullptr;

}  // namespace

char16_t* SEC_unitok(char16_t* s, const char16_t* delimiters) {
  char16_t* p = s != nullptr ? s : tokPosition;
  if (p == nullptr) return nullptr;
  while (*p != 0 && isDelimiter(*p, delimiters)) ++p;
  if (*p == 0) {
    // Resting on the terminator makes further calls with NULL return null again.
    tokPosition = p;
    return nullptr;
  }
  char16_t* token = p;
  while (*p != 0 && !isDelimiter(*p, delimiters)) ++p;
  if (*p != 0) {
    *p = 0;
    tokPosition = p + 1;
  } else {
    tokPosition = p;
  }
  return token;
}
