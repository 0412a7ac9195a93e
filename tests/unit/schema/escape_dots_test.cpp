/*
 * Checks that escapeDots rewrites a string in place with a backslash before each dot that lacks
 * one, and that it refuses a capacity too small for the result and its terminator.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/schema/escape_dots.h"
#include "vriq/vriq_codes.h"

namespace {

struct Case {
  std::u16string in;
  std::u16string out;
};

TEST(EscapeDots, Escapes) {
  const Case cases[] = {
      {u"10.1.2.3", u"10\\.1\\.2\\.3"},
      {u"a\\.b", u"a\\.b"},  // already escaped
      {u".a", u"\\.a"},
      {u"", u""},
      {u"a..b", u"a\\.\\.b"},
      {u"\\.", u"\\."},
      {u"...", u"\\.\\.\\."},
      {u"no dots", u"no dots"},
      {u"a.", u"a\\."},
  };
  for (const auto& c : cases) {
    std::vector<char16_t> buf(c.in.begin(), c.in.end());
    // Escaping at most doubles the text, as "..." growing from 3 units to 6 shows, so this size
    // fits any case.
    buf.resize(2 * c.in.size() + 4, 0x7777);
    buf[c.in.size()] = 0;
    ASSERT_EQ(escapeDots(buf.data(), buf.size()), 0);
    EXPECT_EQ(std::u16string(buf.data()), c.out);
  }
}

TEST(EscapeDots, CapacityBoundsTheResult) {
  const std::u16string in = u"10.1.2.3";
  const std::u16string out = u"10\\.1\\.2\\.3";
  // The result has 11 units and its terminator is at index 11, which leaves index 12 as a guard
  // against writing too far.
  std::vector<char16_t> buf(out.size() + 2, 0x7777);
  std::copy(in.begin(), in.end(), buf.begin());
  buf[in.size()] = 0;

  // One unit short of the result and its terminator: refused, untouched.
  EXPECT_EQ(escapeDots(buf.data(), out.size()), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(buf.data()), in);
  EXPECT_EQ(buf[in.size() + 1], 0x7777);

  EXPECT_EQ(escapeDots(buf.data(), out.size() + 1), 0);
  EXPECT_EQ(std::u16string(buf.data()), out);
  EXPECT_EQ(buf[out.size() + 1], 0x7777);

  char16_t empty[1] = {0};
  EXPECT_EQ(escapeDots(empty, 1), 0);
  // Even an empty string needs one unit for its terminator.
  EXPECT_EQ(escapeDots(empty, 0), VRIQ_ERR_BUFFER_TOO_SMALL);
}

}  // namespace
