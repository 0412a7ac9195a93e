/*
 * Checks the core layer's start and stop state, its tagged context records, the mutex wrappers,
 * the clock readings and the calls that return at once. The start and stop state is shared by the
 * whole process, so its fixture brings it to the stopped state around a test; the other tests use
 * only local objects.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "osa/osa_core.h"

namespace {

class OsaLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops until a stop reports failure, which is the answer of a layer already down, so a test
    // begins stopped whatever ran earlier.
    while (OSA_Deinitialize() == 0) {
    }
  }
  void TearDown() override { SetUp(); }
};

TEST_F(OsaLayer, StartAndStopWithoutCount) {
  struct Step {
    int32_t (*call)();
    int32_t rc;
    int32_t moduleHandle;
  } steps[] = {
      {OSA_Deinitialize, OSA_ERR_FAILURE, 0},  // already stopped
      {OSA_Initialize, 0, 1},
      {OSA_Initialize, 0, 1},    // idempotent
      {OSA_Deinitialize, 0, 0},  // one stop undoes both
      {OSA_Deinitialize, OSA_ERR_FAILURE, 0},
      {OSA_Initialize, 0, 1},
  };
  // The rows run in order on one shared state, so moving a row changes what the later ones must
  // expect.
  for (const auto& s : steps) {
    EXPECT_EQ(s.call(), s.rc);
    EXPECT_EQ(OSA_GetModuleHandle(0), s.moduleHandle);
    EXPECT_EQ(OSA_GetModuleHandle(1), 0);
    EXPECT_EQ(OSA_GetModuleHandle(-1), 0);
    EXPECT_EQ(osaInitialized.load(), static_cast<uint32_t>(s.moduleHandle));
  }
}

TEST(OsaContext, RecordHoldsTagAndValue) {
  OSA_CONTEXT* record = nullptr;
  ASSERT_EQ(OSA_CreateContext(7, &record), 0);
  ASSERT_NE(record, nullptr);
  const auto* words = reinterpret_cast<const uint32_t*>(record);
  EXPECT_EQ(words[0], 0x11111111u);
  EXPECT_EQ(words[1], 7u);
  EXPECT_EQ(OSA_DestroyContext(record), 0);
  EXPECT_EQ(OSA_DestroyContext(nullptr), 0);
  EXPECT_EQ(OSA_CreateContext(7, nullptr), OSA_ERR_FAILURE);
}

TEST(OsaMutex, PosixResultsPassThrough) {
  OSA_MUTEX m;
  ASSERT_EQ(OSA_mutex_init(&m), 0);
  ASSERT_EQ(OSA_mutex_lock(&m), 0);
  int32_t other = -1;
  // A second thread makes the attempt, since the holder's own retry would not show exclusion
  // between threads; the join finishes the write to other before it is read.
  std::thread([&] { other = OSA_mutex_trylock(&m); }).join();
  EXPECT_EQ(other, EBUSY);
  ASSERT_EQ(OSA_mutex_unlock(&m), 0);
  std::thread([&] {
    other = OSA_mutex_trylock(&m);
    if (other == 0) OSA_mutex_unlock(&m);
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(OSA_mutex_destroy(&m), 0);
}

TEST(OsaTime, SecondsSince1970) {
  const auto before = static_cast<uint32_t>(std::time(nullptr));
  // The 99 shows that the call really stores a zero.
  uint32_t seconds = 0, milliseconds = 99;
  const int32_t rc = OSA_GetSecMsec(&seconds, &milliseconds);
  const auto tod = static_cast<uint32_t>(OSA_GetTODULong(5));
  const auto after = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_EQ(static_cast<uint32_t>(rc), seconds);
  EXPECT_EQ(milliseconds, 0u);
  // Ordered bounds still hold when the second ticks over between two readings, where equality
  // would fail.
  EXPECT_LE(before, seconds);
  EXPECT_LE(seconds, tod);
  EXPECT_LE(tod, after);
}

TEST(OsaNoOps, ReturnAtOnce) {
  EXPECT_EQ(OSA_YieldExecution(1), 0);
  EXPECT_EQ(OSA_Delay(1000000), 0);
  EXPECT_EQ(OSA_DisableShutDownEvents(), 0);
}

}  // namespace
