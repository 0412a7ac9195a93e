// The handle registry on its own: which 32 bits a freed handle can come back as, and when.
// Each test runs in a process of its own, so the registry starts empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cinterface/handle_registry.h"

namespace vriqtest {
namespace {

using vriq::cinterface::attachHandle;
using vriq::cinterface::contextOf;
using vriq::cinterface::releaseHandle;
using vriq::cinterface::reserveHandle;

constexpr uint32_t kCells = (1u << 20) - 1;  // the index bits of a handle, less the 0 that is never issued
constexpr uint32_t kGenerations = 1u << 11;

// Objects are never dereferenced by the registry: any distinct non-null pointer will do.
VRIQ* marker(uintptr_t n) { return reinterpret_cast<VRIQ*>(n * 16 + 16); }

uint32_t slotOf(VRIQ_HANDLE h) { return static_cast<uint32_t>(h) & kCells; }

// Reusing the newest freed cell would give the first handle back after one cell's 2,048
// generations; here it stays stale however often contexts come and go.
TEST(HandleRegistry, AFreedHandleStaysStalePastEveryGenerationOfOneCell) {
  VRIQ_HANDLE stale = 0;
  ASSERT_EQ(reserveHandle(&stale), 0);
  attachHandle(stale, marker(1));
  ASSERT_EQ(releaseHandle(stale), marker(1));
  for (uint32_t round = 0; round < 3 * kGenerations; ++round) {
    VRIQ_HANDLE h = 0;
    ASSERT_EQ(reserveHandle(&h), 0);
    ASSERT_NE(h, stale) << "round " << round;
    attachHandle(h, marker(2));
    ASSERT_EQ(contextOf(stale), nullptr) << "round " << round;
    ASSERT_EQ(releaseHandle(stale), nullptr) << "round " << round;  // frees nothing of the live one
    ASSERT_EQ(releaseHandle(h), marker(2));
  }
}

// Every cell is used once before a freed one comes back; freed cells then come back in the
// order they were freed, one generation on; with every cell live, there is no handle left.
TEST(HandleRegistry, FreedCellsComeBackOldestFirstOnceEveryCellWasUsed) {
  VRIQ_HANDLE first = 0, second = 0;
  ASSERT_EQ(reserveHandle(&first), 0);
  ASSERT_EQ(reserveHandle(&second), 0);
  releaseHandle(first);
  releaseHandle(second);
  uint32_t fresh = 0;
  VRIQ_HANDLE h = 0;
  for (;;) {
    ASSERT_EQ(reserveHandle(&h), 0) << "after " << fresh << " fresh cells";
    if (slotOf(h) == slotOf(first)) break;
    ASSERT_NE(slotOf(h), slotOf(second)) << "the newer freed cell came back first";
    ++fresh;
    releaseHandle(h);
  }
  EXPECT_EQ(fresh, kCells - 2);
  EXPECT_EQ(static_cast<uint32_t>(h), static_cast<uint32_t>(first) + (1u << 20));  // next generation
  VRIQ_HANDLE next = 0;
  ASSERT_EQ(reserveHandle(&next), 0);
  EXPECT_EQ(slotOf(next), slotOf(second));
  releaseHandle(h);
  releaseHandle(next);

  std::vector<VRIQ_HANDLE> live;
  live.reserve(kCells);
  while (reserveHandle(&h) == 0) live.push_back(h);
  EXPECT_EQ(live.size(), kCells);
  EXPECT_EQ(reserveHandle(&h), VRIQ_ERR_NO_MEMORY);
  for (VRIQ_HANDLE l : live) releaseHandle(l);
  EXPECT_EQ(reserveHandle(&h), 0);
}

}  // namespace
}  // namespace vriqtest
