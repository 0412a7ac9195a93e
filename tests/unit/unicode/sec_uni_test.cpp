/*
 * Exercises the C-style string functions for zero-terminated UTF-16 text: length, copy, compare,
 * search and in-place change. Functions that write run on buffers prefilled with a guard unit, so
 * a test can see both the text and the first unit that had to stay untouched. Comparisons and
 * substring searches run in exact and case-folded form on the same inputs, which shows where
 * folding alone changes the result.
 */
#include "toolkit/unicode/sec_uni.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using U16 = std::u16string;

// No test text contains this unit, so finding it means that the place was never written.
constexpr char16_t kGuard = 0x7777;

template <size_t N>
std::array<char16_t, N> guarded() {
  std::array<char16_t, N> a;
  a.fill(kGuard);
  return a;
}

TEST(SecUniLength, LengthAndSize) {
  EXPECT_EQ(SEC_unilen(u""), 0u);
  EXPECT_EQ(SEC_unisize(u""), 2u);
  EXPECT_EQ(SEC_unilen(u"CN=abc"), 6u);
  // The length counts units without the terminator, while the size counts bytes with it: (6 + 1) *
  // 2 = 14.
  EXPECT_EQ(SEC_unisize(u"CN=abc"), 14u);
}

TEST(SecUniCopy, CpyPcpyCat) {
  auto buf = guarded<16>();
  EXPECT_EQ(SEC_unicpy(buf.data(), u"abc"), buf.data());
  EXPECT_EQ(U16(buf.data()), u"abc");
  EXPECT_EQ(buf[4], kGuard);
  // SEC_unipcpy returns the address of the terminator it wrote, two units in, so that another copy
  // can continue there. The other functions in this test return the start of the buffer.
  EXPECT_EQ(SEC_unipcpy(buf.data(), u"xy"), buf.data() + 2);
  EXPECT_EQ(SEC_unicat(buf.data(), u"123"), buf.data());
  EXPECT_EQ(U16(buf.data()), u"xy123");
  EXPECT_EQ(SEC_unicat(buf.data(), u""), buf.data());
  EXPECT_EQ(U16(buf.data()), u"xy123");
}

struct NcpyCase {
  const char16_t* src;
  int32_t n;
  U16 expect;  // the first units of the buffer, guard units shown as 0x7777
};

TEST(SecUniNcpy, WritesOnlyWhatItShould) {
  // Unlike strncpy, a short source is not padded: with n at 5, "abc" gets one terminator and the
  // fifth unit keeps the guard. Rows that expect a 0 unit give the string an explicit length,
  // since it would otherwise end before that unit.
  const NcpyCase cases[] = {
      {u"abc", 3, u"abc"},            // n equal to the length: no terminator
      {u"abc", 5, U16(u"abc\0", 4)},  // n greater: exactly one
      {u"abc", 1, u"a"},
      {u"", 1, U16(1, u'\0')},  // empty source: one 0 unit
      {u"", 4, U16(1, u'\0')},
      {u"abc", 0, u""},
      {u"abc", -2, u""},
  };
  for (const auto& c : cases) {
    auto buf = guarded<8>();
    EXPECT_EQ(SEC_unincpy(buf.data(), c.src, c.n), buf.data());
    EXPECT_EQ(U16(buf.data(), c.expect.size()), c.expect) << c.n;
    // The unit just after the expected ones must be untouched. For n of 0 or less that is the very
    // first unit.
    EXPECT_EQ(buf[c.expect.size()], kGuard) << c.n;
  }
}

TEST(SecUniNcat, AppendsAtMostNAndTerminates) {
  struct Case {
    const char16_t* src;
    int32_t n;
    const char16_t* expect;
  } cases[] = {{u"cdef", 2, u"abcd"},
               {u"cd", 5, u"abcd"},
               {u"cd", 0, u"ab"},
               {u"cd", -1, u"ab"},
               {u"", 3, u"ab"}};
  for (const auto& c : cases) {
    auto buf = guarded<8>();
    SEC_unicpy(buf.data(), u"ab");
    EXPECT_EQ(SEC_unincat(buf.data(), c.src, c.n), buf.data());
    EXPECT_EQ(U16(buf.data()), c.expect);
    // Here the terminator is written even when n cuts the source, so the guard starts one unit
    // later, after text and terminator.
    EXPECT_EQ(buf[SEC_unilen(c.expect) + 1], kGuard);
  }
}

// The result is the difference of the first two units that differ, not just a sign. When "ab"
// meets "abc", the terminator is compared with the letter, giving 0 - 'c'. Folding changes which
// units count as equal: "CN=ABC" against "cn=abc" differs by -32 exactly and by 0 folded.
TEST(SecUniCompare, Differences) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t exact;
    int32_t folded;
  } cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"", u"", 0, 0},
      {u"abd", u"abc", 1, 1},
      {u"ab", u"abc", -u'c', -u'c'},
      {u"CN=ABC", u"cn=abc", u'C' - u'c', 0},
      {u"\xFF21", u"a", 0xFF21 - u'a', 0},
      {u"\x0130", u"i", 0x0130 - u'i', 0},
      {u"\xFFFF", u"a", 0xFFFF - u'a', 0xFFFF - u'a'},  // units compare unsigned
      {u"\x01A6", u"\x0280", 0x01A6 - 0x0280, 0x01A6 - 0x0280},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SEC_unicmp(c.a, c.b), c.exact);
    EXPECT_EQ(SEC_uniicmp(c.a, c.b), c.folded);
  }
  EXPECT_EQ(SEC_uninicmp(u"ABCx", u"abcy", 3), 0);
  EXPECT_EQ(SEC_uninicmp(u"ABCx", u"abcy", 4), u'x' - u'y');
  EXPECT_EQ(SEC_uninicmp(u"x", u"y", 0), 0);
  EXPECT_EQ(SEC_uninicmp(u"ab", u"ab", 10), 0);  // stops at the terminator
  // The shorter text ends within n, so its terminator takes part in the comparison: 0 - 'b'.
  EXPECT_EQ(SEC_uninicmp(u"a", u"ab", 10), -u'b');
}

TEST(SecUniSearch, ChrAndRchr) {
  const char16_t* s = u"a.b.c";
  EXPECT_EQ(SEC_unichr(s, u'.'), s + 1);
  EXPECT_EQ(SEC_unirchr(s, u'.'), s + 3);
  EXPECT_EQ(SEC_unichr(s, u'x'), nullptr);
  EXPECT_EQ(SEC_unirchr(s, u'x'), nullptr);
  // The terminator counts as part of the text, so searching for 0 finds the end from either
  // direction.
  EXPECT_EQ(SEC_unichr(s, 0), s + 5);
  EXPECT_EQ(SEC_unirchr(s, 0), s + 5);
}

TEST(SecUniSearch, Str) {
  const char16_t* s = u"OU=Sales.O=Acme";
  // "O=" must not match at the first "O", which is followed by "U", so the search has to resume
  // after a partial match. The last row uses full-width letters, which match only once both sides
  // are folded.
  struct Case {
    const char16_t* sub;
    const char16_t* exact;
    const char16_t* folded;
  } cases[] = {{u"O=", s + 9, s + 9},
               {u"U=S", s + 1, s + 1},
               {u"O=Acme", s + 9, s + 9},
               {u"o=acme", nullptr, s + 9},
               {u"Acme!", nullptr, nullptr},
               {u"", s, s},
               {u"OU=Sales.O=Acmex", nullptr, nullptr},
               {u"\xFF2F\xFF35", nullptr, s}};
  for (const auto& c : cases) {
    EXPECT_EQ(SEC_unistr(s, c.sub), c.exact);
    EXPECT_EQ(SEC_uniistr(s, c.sub), c.folded);
  }
  // An empty pattern matches at the start of a text that has units, but in an empty text the
  // result is null even for an empty pattern.
  EXPECT_EQ(SEC_unistr(u"", u""), nullptr);
  EXPECT_EQ(SEC_unistr(u"", u"a"), nullptr);
  EXPECT_EQ(SEC_uniistr(u"", u""), nullptr);
}

TEST(SecUniSearch, SpanAndBreak) {
  const char16_t* s = u"..a.b";
  EXPECT_EQ(SEC_unispn(s, u"."), 2u);
  // The second argument is a set of units, not a sequence: dot, dot, "a" and dot all belong to it,
  // and "b" ends the span at 4.
  EXPECT_EQ(SEC_unispn(s, u".a"), 4u);
  EXPECT_EQ(SEC_unispn(u"", u"."), 0u);
  EXPECT_EQ(SEC_unicspn(s, u"b"), 4u);
  // When no unit of the set occurs, the count is the length of the text, while SEC_unipbrk reports
  // the same case as null.
  EXPECT_EQ(SEC_unicspn(s, u"xyz"), 5u);
  EXPECT_EQ(SEC_unicspn(u"", u"."), 0u);
  // The order within the set does not matter; "a" is found because it comes first in the text.
  EXPECT_EQ(SEC_unipbrk(s, u"ba"), s + 2);
  EXPECT_EQ(SEC_unipbrk(s, u"z"), nullptr);
  EXPECT_EQ(SEC_unipbrk(s, u""), nullptr);
}

TEST(SecUniModify, SetNsetRev) {
  // The text is changed in place, so these have to be writable arrays and not pointers to
  // literals.
  char16_t s[] = u"abcd";
  EXPECT_EQ(SEC_uninset(s, u'x', 2), s);
  EXPECT_EQ(U16(s), u"xxcd");
  SEC_uninset(s, u'y', 10);  // stops at the terminator
  EXPECT_EQ(U16(s), u"yyyy");
  SEC_uninset(s, u'z', -1);
  EXPECT_EQ(U16(s), u"yyyy");
  EXPECT_EQ(SEC_uniset(s, u'q'), s);
  EXPECT_EQ(U16(s), u"qqqq");
  // An odd length leaves the middle unit where it is, and an even length has no middle unit.
  char16_t odd[] = u"abcde";
  EXPECT_EQ(U16(SEC_unirev(odd)), u"edcba");
  char16_t even[] = u"ab";
  EXPECT_EQ(U16(SEC_unirev(even)), u"ba");
  char16_t empty[] = u"";
  EXPECT_EQ(U16(SEC_unirev(empty)), u"");
}

}  // namespace
