// The Enumerate Key IDs reply as the library reads it, from bytes written by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "user/key_ids/key_id_requests.h"
#include "vriq/vriq_codes.h"

namespace {

// Each word goes out low byte first, and the tail follows unchanged. For example, words({0, 7, 2,
// 8}, ab) gives 16 + 8 = 24 bytes: status, a word that is not checked, count, length, list.
std::vector<uint8_t> words(std::initializer_list<uint32_t> ws, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> out;
  for (uint32_t w : ws)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(KeyIdReply, StatusCountAndListWithinWhatArrived) {
  const std::vector<uint8_t> ab = {'a', 0, '*', 0, 'b', 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    int32_t rc;
    uint32_t count, length;
  };
  // Rows that fail carry 0, 0 because their count and length are not compared. The 63,490 row
  // sends no list at all yet expects VRIQ_ERR_FAILURE, so the size limit has to be tested before
  // the list is measured against what arrived.
  const Case cases[] = {
      {"two ids", words({0, 7, 2, 8}, ab), 0, 2, 8},
      {"cut by the service, fits here", words({uint32_t(VRIQ_ERR_BUFFER_TOO_SMALL), 0, 2, 8}, ab), 0, 2, 8},
      {"no ids, no length word", words({0, 0, 0}), 0, 0, 0},
      {"another status", words({uint32_t(-601), 0, 2, 8}, ab), -601, 0, 0},
      {"announces more than it sends", words({0, 0, 2, 10}, ab), VRIQ_ERR_BAD_PARAMETER, 0, 0},
      {"list over 63,488 bytes", words({0, 0, 1, 63490}), VRIQ_ERR_FAILURE, 0, 0},
      {"no count", words({0, 0}), VRIQ_ERR_BAD_PARAMETER, 0, 0},
      {"no length", words({0, 0, 1}), VRIQ_ERR_BAD_PARAMETER, 0, 0},
      {"empty", {}, VRIQ_ERR_BAD_PARAMETER, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader gets a separate copy and its exact size, so nothing of the test data lies behind
    // the last byte.
    std::vector<uint8_t> exact(c.reply);
    vriq::user::KeyIdList list;
    ASSERT_EQ(vriq::user::readKeyIdList(exact.data(), uint32_t(exact.size()), list), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(list.count, c.count);
    EXPECT_EQ(list.length, c.length);
  }
}

}  // namespace
