#include <gtest/gtest.h>

#include <vector>

#include "core/transport/vqp93.h"

namespace {

struct Piece {
  size_t fragment;  // which input fragment the descriptor points into, or 9 for the header
  uint32_t offset;
  uint32_t length;
};

struct Case {
  const char* name;
  uint32_t headerLength;
  std::vector<uint32_t> lengths;
  uint32_t index, offset;  // position before
  std::vector<Piece> expect;
  uint32_t indexAfter, offsetAfter;
};

TEST(BuildFragmentList, Cases) {
  const Case cases[] = {
      {"one small fragment", 33, {100}, 0, 0, {{9, 0, 33}, {0, 0, 100}}, 1, 0},
      {"cut at the room", 33, {1000}, 0, 0, {{9, 0, 33}, {0, 0, 489}}, 0, 489},
      {"the rest after a cut", 5, {1000}, 0, 489, {{9, 0, 5}, {0, 489, 511}}, 1, 0},
      {"three fragments fill the descriptors",
       33,
       {10, 20, 30, 40},
       0,
       0,
       {{9, 0, 33}, {0, 0, 10}, {1, 0, 20}, {2, 0, 30}},
       3,
       0},
      {"second fragment cut", 12, {500, 100}, 0, 0, {{9, 0, 12}, {0, 0, 500}, {1, 0, 10}}, 1, 10},
      {"used up: header only", 5, {100}, 1, 0, {{9, 0, 5}}, 1, 0},
      {"no fragments", 33, {}, 0, 0, {{9, 0, 33}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> storage;
    std::vector<KVR_Fragment> fragments;
    for (uint32_t len : c.lengths) storage.emplace_back(len);
    for (auto& s : storage) fragments.push_back({s.data(), static_cast<uint32_t>(s.size())});
    uint8_t header[33];
    KVR_Fragment out[4] = {};
    uint32_t index = c.index, offset = c.offset;
    const uint32_t n =
        _BuildFragmentList(522, {header, c.headerLength}, static_cast<uint32_t>(fragments.size()),
                           fragments.data(), &index, &offset, out);
    ASSERT_EQ(n, c.expect.size());
    for (uint32_t i = 0; i < n; ++i) {
      const auto& e = c.expect[i];
      const uint8_t* base = e.fragment == 9 ? header : storage[e.fragment].data();
      EXPECT_EQ(out[i].data, base + e.offset) << i;
      EXPECT_EQ(out[i].length, e.length) << i;
    }
    EXPECT_EQ(index, c.indexAfter);
    EXPECT_EQ(offset, c.offsetAfter);
  }
}

}  // namespace
