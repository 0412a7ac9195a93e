/*
 * Checks the trace formatter through a variadic wrapper. Standard conversions are compared with
 * what vsnprintf gives for the same arguments, while %U, which takes a UTF-16 string, and
 * malformed formats are compared with literal results.
 */
#include "trace_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string host_format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = mobin::format_trace(format, args);
  va_end(args);
  return s;
}

// Results are cut at 511 characters, so only short ones can be compared.
std::string libc_format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[512];
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

}  // namespace

// The C library is the oracle for every standard conversion.
TEST(TraceFormat, StandardConversionsMatchTheCLibrary) {
// Passes the same arguments to both formatters and shows them as written when the results differ.
#define SAME(...) EXPECT_EQ(host_format(__VA_ARGS__), libc_format(__VA_ARGS__)) << #__VA_ARGS__
  SAME("plain text");
  SAME("%d %i %5d %-5d| %05d %+d % d", 42, -42, 7, 7, 7, 7, 7);
  SAME("%u %x %X %#x %o %#o", 4000000000u, 255u, 255u, 255u, 8u, 8u);
  // The length modifiers must narrow the value: 300 prints as 44 for %hhd, and 70000 as 4464 for
  // %hd.
  SAME("%hhd %hd %ld %lld %jd %zu %td", 300, 70000, -5L, -9000000000LL, intmax_t(-3), size_t(12), ptrdiff_t(-4));
  SAME("%hhu %hu %lu %llx", 511u, 70000u, 5UL, 0xFFFFFFFFFFFFULL);
  SAME("%c%c %5c|", 'a', 'b', 'z');
  SAME("%s %10s| %-10s| %.3s", "str", "right", "left", "truncate");
  SAME("%*d|%-*d|%.*s", 6, 1, 6, 2, 2, "abc");
  SAME("%f %.2f %e %g %G %a %10.3f", 3.5, 2.345, 1e10, 0.0001, 1e-20, 1.0, -2.5);
  SAME("%Lf", 1.25L);
  SAME("%p", reinterpret_cast<void *>(0x1234));
  SAME("100%% done");
#undef SAME
}

TEST(TraceFormat, UnicodeStrings) {
  EXPECT_EQ(host_format("<%U>", u"Gr\u00FC\u00DFe"), "<Gr\u00FC\u00DFe>");
  EXPECT_EQ(host_format("%U", u"\u20AC\U0001F600"), "\u20AC\U0001F600");
  // Width counts characters, precision counts 16-bit units read.
  EXPECT_EQ(host_format("[%6U]", u"\u00E9t\u00E9"), "[   \u00E9t\u00E9]");
  EXPECT_EQ(host_format("[%-6U]", u"ab"), "[ab    ]");
  EXPECT_EQ(host_format("[%.2U]", u"abcdef"), "[ab]");
  // Width and precision are taken from the arguments in that order: one unit, padded to four
  // columns.
  EXPECT_EQ(host_format("[%*.*U]", 4, 1, u"xyz"), "[   x]");
  EXPECT_EQ(host_format("%U", static_cast<const char16_t *>(nullptr)), "(null)");
  EXPECT_EQ(host_format("%s", static_cast<const char *>(nullptr)), "(null)");
  // %U must take exactly one argument, or %d would not find the 5.
  EXPECT_EQ(host_format("%U and %d", u"x", 5), "x and 5");
}

TEST(TraceFormat, BrokenSurrogatesBecomeReplacementCharacters) {
  const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
  const char16_t lone_low[] = {0xDE00, 0};
  const char16_t high_at_end[] = {u'a', 0xD83D, 0};
  EXPECT_EQ(host_format("%U", lone_high), "a\uFFFDb");
  EXPECT_EQ(host_format("%U", lone_low), "\uFFFD");
  EXPECT_EQ(host_format("%U", high_at_end), "a\uFFFD");
  // A precision that cuts a pair in two does not read past it.
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(host_format("%.1U", pair), "\uFFFD");
}

TEST(TraceFormat, OddFormatsAreSafe) {
  int stored = 77;
  EXPECT_EQ(host_format("a%nb", &stored), "ab");
  EXPECT_EQ(stored, 77);  // %n never writes
  EXPECT_EQ(host_format("%y stays"), "%y stays");
  EXPECT_EQ(host_format("ends in %"), "ends in %");
  // A conversion that the format ends within comes out as it was written.
  EXPECT_EQ(host_format("ends in %-5"), "ends in %-5");
  EXPECT_EQ(host_format(nullptr), "");
  // Widths and precisions that do not fit an int saturate instead of overflowing.
  EXPECT_EQ(host_format("%99999999999999999999d|", 1).size(), 4097u);
  // A negative width means left alignment by its positive value, which INT_MIN does not have in an
  // int. The width ends up as 4096, and the bar makes 4097.
  EXPECT_EQ(host_format("%*d|", INT_MIN, 1).size(), 4097u);
  // A huge precision is only an upper limit, so the text still ends at its terminator.
  EXPECT_EQ(host_format("%.99999999999999999999s|", "ab"), "ab|");
}
