/*
 * Checks MonoCase, which folds one UTF-16 unit to its caseless form. A table of chosen units pins
 * exact results, mostly at the ends of ranges and at exceptions. Counts over whole ranges then
 * catch an entry that was lost or added between those samples.
 */
#include <gtest/gtest.h>

#include "toolkit/unicode/sec_uni.h"

namespace {

// The input is 32 bits wide so that rows can carry high bits, which MonoCase has to ignore:
// 0x10041 folds like 0x0041.
struct FoldCase {
  uint32_t unit;
  char16_t folded;
};

// A range is tested at its last member and just past it: 0x10C5 moves up by 0x30 to 0x10F5, while
// 0x10C6 stays. The circled letters move by 26, from 0x24B6 to 0x24D0.
const FoldCase kCases[] = {
    FoldCase{u'A', u'a'}, FoldCase{u'Z', u'z'}, FoldCase{u'a', u'a'}, FoldCase{u'@', u'@'},
    FoldCase{0x00C0, 0x00E0}, FoldCase{0x00DE, 0x00FE}, FoldCase{0x00D7, 0x00D7},
    FoldCase{0x0178, 0x00FF}, FoldCase{0x0100, 0x0101},
    // particular entries
    FoldCase{0x0130, u'i'}, FoldCase{0x03D2, 0x03C5}, FoldCase{0x03D3, 0x03CD},
    FoldCase{0x03D4, 0x03CB},
    // later capitals that stay as they are
    FoldCase{0x01A6, 0x01A6}, FoldCase{0x01F1, 0x01F1}, FoldCase{0x0232, 0x0232},
    FoldCase{0x0400, 0x0400}, FoldCase{0x04D0, 0x04D0}, FoldCase{0x052E, 0x052E},
    FoldCase{0x0391, 0x03B1}, FoldCase{0x0410, 0x0430}, FoldCase{0x0401, 0x0451},
    FoldCase{0x05FF, 0x05FF}, FoldCase{0x0600, 0x0600}, FoldCase{0x109F, 0x109F},
    // Georgian and circled capitals
    FoldCase{0x10A0, 0x10D0}, FoldCase{0x10C5, 0x10F5}, FoldCase{0x10C6, 0x10C6},
    FoldCase{0x24B5, 0x24B5}, FoldCase{0x24B6, 0x24D0}, FoldCase{0x24CF, 0x24E9},
    FoldCase{0x24D0, 0x24D0},
    // compatibility forms
    FoldCase{0xFE2F, 0xFE2F}, FoldCase{0xFE30, 0x2025}, FoldCase{0xFE31, 0x2014},
    FoldCase{0xFE33, u'_'}, FoldCase{0xFE34, u'_'}, FoldCase{0xFE35, u'('},
    FoldCase{0xFE49, 0x203E}, FoldCase{0xFE4C, 0x203E}, FoldCase{0xFE70, 0x064B},
    FoldCase{0xFE71, 0x064B}, FoldCase{0xFE45, 0xFE45}, FoldCase{0xFEF5, 0xFEF5},
    FoldCase{0xFEFF, 0xFEFE}, FoldCase{0xFF00, 0xFE00}, FoldCase{0xFF01, u'!'},
    FoldCase{0xFF21, u'a'}, FoldCase{0xFF3A, u'z'}, FoldCase{0xFF41, u'a'}, FoldCase{0xFF5E, u'~'},
    FoldCase{0xFF5F, 0xFF5F}, FoldCase{0xFF9E, 0x309B}, FoldCase{0xFF9F, 0x309C},
    FoldCase{0xFFA0, 0x3164}, FoldCase{0xFFA1, 0x3131}, FoldCase{0xFFE6, 0x20A9},
    FoldCase{0xFFE7, 0xFFE7}, FoldCase{0xFFFF, 0xFFFF},
    // only the low 16 bits count
    FoldCase{0x10041, u'a'}, FoldCase{0xFFFF0130u, u'i'}};

TEST(MonoCase, Entries) {
  for (const auto& c : kCases) EXPECT_EQ(MonoCase(c.unit), c.folded) << std::hex << c.unit;
}

// The tables' shape as documented: 355 moved units below U+0600, 36 fixed points among
// the compatibility forms.
TEST(MonoCaseShape, MovedAndFixedUnits) {
  int moved = 0;
  // Adds one for each unit that folding changes, so a new or missing mapping below 0x600 alters
  // the total.
  for (uint32_t u = 0; u < 0x600; ++u) moved += MonoCase(u) != u;
  EXPECT_EQ(moved, 351 + 4);
  int fixed = 0;
  for (uint32_t u = 0xFE30; u <= 0xFFE6; ++u) fixed += MonoCase(u) == u;
  EXPECT_EQ(fixed, 36);
  // The full-width capitals lie 0xFEE0 above the ASCII ones and must fold straight to ASCII small
  // letters: 0xFF21 gives 0x61 in a single call.
  for (uint32_t u = u'A'; u <= u'Z'; ++u) EXPECT_EQ(MonoCase(u + 0xFEE0), u + 0x20);
}

}  // namespace
