// Null compression of stored records.
#include "toolkit/text/null_compress.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "test_support/hex.h"
#include "vriq/vriq_codes.h"

namespace {

struct Result {
  int32_t rc;
  std::vector<uint8_t> out;  // the counted bytes, then the closing zero bytes
};

// Runs nullCompress with exactly room bytes on offer: r carries the room in and the count of
// compressed bytes out. The 0xAA bytes behind the room show an overrun. A failing call gives an
// empty out, so tests of failures compare rc.
Result compress(const std::vector<uint8_t>& in, uint32_t room) {
  std::vector<uint8_t> buf(room + 8, 0xAA);
  uint32_t r = room;
  int32_t rc = nullCompress(in.data(), static_cast<uint32_t>(in.size()), buf.data(), &r);
  if (rc != 0) return {rc, {}};
  EXPECT_LE(r + 3, room);
  EXPECT_EQ(buf[r], 0);
  EXPECT_EQ(buf[r + 1], 0);
  EXPECT_EQ(buf[r + 2], 0);
  EXPECT_EQ(buf[room], 0xAA) << "wrote past the room";
  // Just the r counted bytes are kept. The three closing zeros were checked in place above, so
  // they do not show in the toHex comparisons.
  return {rc, std::vector<uint8_t>(buf.begin(), buf.begin() + r)};
}

// Counterpart of compress for nullExpand, which closes its output with one zero byte where
// nullCompress writes three.
Result expand(const std::vector<uint8_t>& in, uint32_t room) {
  std::vector<uint8_t> buf(room + 8, 0xAA);
  uint32_t r = room;
  int32_t rc = nullExpand(in.data(), static_cast<uint32_t>(in.size()), buf.data(), &r);
  if (rc != 0) return {rc, {}};
  EXPECT_LE(r + 1, room);
  EXPECT_EQ(buf[r], 0);
  EXPECT_EQ(buf[room], 0xAA) << "wrote past the room";
  return {rc, std::vector<uint8_t>(buf.begin(), buf.begin() + r)};
}

TEST(NullCompress, Examples) {
  // The run of three zeros becomes E2 (E0 + 3 - 1). E5 lies in the code range E0 to EF, so it
  // needs EF in front to be read as data.
  EXPECT_EQ(toHex(compress(hex("41 00 00 00 E5 42"), 64).out), "41 E2 EF E5 42");
  // One code covers at most fifteen zeros, so twenty are split into EE for fifteen and E4 for
  // five.
  EXPECT_EQ(toHex(compress(std::vector<uint8_t>(20, 0), 64).out), "EE E4");
  EXPECT_EQ(toHex(compress(hex("EF E0 EE DF F0"), 64).out), "EF EF EF E0 EF EE DF F0");
  Result empty = compress({}, 3);
  EXPECT_EQ(empty.rc, 0);
  EXPECT_TRUE(empty.out.empty());
  EXPECT_EQ(toHex(expand(hex("41 E2 EF E5 42"), 64).out), "41 00 00 00 E5 42");
}

TEST(NullCompress, Room) {
  // One output byte plus three closing zeros needs a room of 4.
  EXPECT_EQ(compress(hex("41"), 3).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(compress(hex("41"), 4).rc, 0);
  // The escaped E5 takes two bytes, so the least room rises to 2 + 3 = 5.
  EXPECT_EQ(compress(hex("E5"), 4).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(compress(hex("E5"), 5).rc, 0);
  EXPECT_EQ(compress({}, 2).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  // EE expands to fifteen zeros, and the closing zero makes sixteen.
  EXPECT_EQ(expand(hex("EE"), 15).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(expand(hex("EE"), 16).out.size(), 15u);
  EXPECT_EQ(expand(hex("41"), 1).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(expand({}, 0).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(expand({}, 1).rc, 0);
}

TEST(NullCompress, EscapeWithoutItsByteIsMalformed) {
  EXPECT_EQ(expand(hex("EF"), 16).rc, VRIQ_ERR_DECODE);
  EXPECT_EQ(expand(hex("41 42 EF"), 16).rc, VRIQ_ERR_DECODE);
  // The byte after the escape is taken as it stands, even a zero.
  EXPECT_EQ(toHex(expand(hex("EF 00"), 16).out), "00");
}

TEST(NullCompress, NullArguments) {
  uint8_t out[8];
  uint32_t room = 8;
  EXPECT_EQ(nullCompress(nullptr, 1, out, &room), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(nullCompress(out, 1, nullptr, &room), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(nullExpand(out, 1, out, nullptr), VRIQ_ERR_BAD_PARAMETER);
}

TEST(NullCompress, RoundTripHasNoZeroByteAndFitsTheWorstCase) {
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> in(rng() % 300);
    for (uint8_t& b : in) {
      uint32_t r = rng() % 4;
      // A quarter of the draws are zeros and a quarter come from E0 to EF, so that runs and
      // escapes turn up far more often than in uniform bytes. The fixed seed repeats the same
      // inputs in each run.
      b = r == 0   ? 0
          : r == 1 ? static_cast<uint8_t>(0xE0 + rng() % 16)
                   : static_cast<uint8_t>(rng());
    }
    // Every byte escaped is the worst case: twice the input plus the closing bytes, plus
    // the format's one-byte reserve.
    const uint32_t room = static_cast<uint32_t>(2 * in.size() + 4);
    Result c = compress(in, room);
    ASSERT_EQ(c.rc, 0);
    for (uint8_t b : c.out) ASSERT_NE(b, 0);
    Result e = expand(c.out, static_cast<uint32_t>(in.size() + 1));
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.out, in);
  }
}

}  // namespace
