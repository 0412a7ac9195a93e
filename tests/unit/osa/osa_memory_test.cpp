/*
 * Checks the memory wrappers against the contracts of their C namesakes, and the two size
 * functions for 16-bit strings. The cases favour the edges: bytes above 0x7F, overlapping ranges,
 * zero lengths and null strings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "osa/osa_memory.h"

namespace {

TEST(OsaMemory, CompareGivesTheFirstDifferenceAsUnsignedBytes) {
  const unsigned char high[] = {0x01, 0xFF};
  const unsigned char low[] = {0x01, 0x00};
  struct Case {
    const char* name;
    const void* a;
    const void* b;
    size_t n;
    int32_t expected;
  } cases[] = {
      {"ab before ac", "ab", "ac", 2, -1},
      {"equal prefix", "abX", "abY", 2, 0},
      {"zero length", "a", "b", 0, 0},
      {"unsigned bytes", high, low, 2, 255},
      {"reversed", low, high, 2, -255},
  };
  // The result is the byte difference itself: 'b' - 'c' is -1, and 0xFF - 0x00 is 255, where
  // signed bytes would give -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OSA_memcmp(c.a, c.b, c.n), c.expected);
  }
  // The same pointer compares equal without reading.
  const char* p = "whatever";
  // The length is far beyond the literal, so a comparison that read the bytes would run past its
  // end.
  EXPECT_EQ(OSA_memcmp(p, p, 1000), 0);
}

TEST(OsaMemory, MoveHandlesOverlapBothWays) {
  char up[] = "abcdef";
  // A plain front-to-back copy would spread the first letter and give "aaaaaa".
  EXPECT_EQ(OSA_memmove(up + 1, up, 5), up + 1);
  EXPECT_STREQ(up, "aabcde");
  char down[] = "abcdef";
  OSA_memmove(down, down + 1, 5);
  EXPECT_STREQ(down, "bcdeff");
}

TEST(OsaMemory, CopySetAndFind) {
  char buffer[8] = {};
  EXPECT_EQ(OSA_memset(buffer, 0x141, 7), buffer);  // low 8 bits: 'A'
  EXPECT_STREQ(buffer, "AAAAAAA");
  EXPECT_EQ(OSA_memcpy(buffer, "xyz", 3), buffer);
  EXPECT_STREQ(buffer, "xyzAAAA");
  // Only the low 8 bits count, so this looks for 'A', first found after "xyz" at index 3.
  EXPECT_EQ(OSA_memchr(buffer, 'A' + 0x100, 7), buffer + 3);
  EXPECT_EQ(OSA_memchr(buffer, 'q', 7), nullptr);
  EXPECT_EQ(OSA_memchr(buffer, 'A', 3), nullptr);
}

TEST(OsaMemory, UnicodeSizesCountTheTerminatorInBytes) {
  EXPECT_EQ(OSA_UnicodeSize(u""), 2u);
  EXPECT_EQ(OSA_UnicodeLength(u""), 0u);
  // Three characters and the terminator are 4 units of 2 bytes.
  EXPECT_EQ(OSA_UnicodeSize(u"ab\u00e9"), 8u);
  EXPECT_EQ(OSA_UnicodeLength(u"ab\u00e9"), 3u);
  EXPECT_EQ(OSA_UnicodeSize(nullptr), 0u);
  EXPECT_EQ(OSA_UnicodeLength(nullptr), 0u);
}

}  // namespace
