/*
 * Pins down the single-call contract of the BRL mutexes and atomics: which code each kind of
 * misuse returns, and what happens to the caller's handle. A handle is an integer in which 0 means
 * no mutex; create fills it in and a successful destroy sets it back to 0.
 */
#include "brl/brl.h"

#include <gtest/gtest.h>

#include <thread>

TEST(BrlLMutex, CreateAcquireReleaseDestroy) {
  BRL_LMutex m = 0;
  ASSERT_EQ(BRL_LMutexCreate(&m, 0), BRL_OK);
  EXPECT_NE(m, 0u);
  EXPECT_EQ(BRL_LMutexAcquire(m), BRL_OK);
  EXPECT_EQ(BRL_LMutexRelease(m), BRL_OK);
  EXPECT_EQ(BRL_LMutexDestroy(&m), BRL_OK);
  EXPECT_EQ(m, 0u);
}

TEST(BrlLMutex, HandlesAreDistinctAndNeverReused) {
  BRL_LMutex a = 0, b = 0;
  ASSERT_EQ(BRL_LMutexCreate(&a, 0), BRL_OK);
  // Destroy clears the variable it is given, so a copy is needed to try the old handle afterwards.
  BRL_LMutex stale = a;
  ASSERT_EQ(BRL_LMutexDestroy(&a), BRL_OK);
  ASSERT_EQ(BRL_LMutexCreate(&b, 0), BRL_OK);
  EXPECT_NE(b, stale);
  EXPECT_EQ(BRL_LMutexAcquire(stale), BRL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(BRL_LMutexRelease(stale), BRL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(BRL_LMutexDestroy(&stale), BRL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(BRL_LMutexDestroy(&b), BRL_OK);
}

TEST(BrlLMutex, RefusesBadArguments) {
  // Starting from a value other than 0 shows that the failed create really overwrites the
  // variable.
  BRL_LMutex m = 77;
  EXPECT_EQ(BRL_LMutexCreate(nullptr, 0), BRL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(BRL_LMutexCreate(&m, 1), BRL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(m, 0u);  // a failed create leaves "no mutex" behind
  EXPECT_EQ(BRL_LMutexAcquire(0), BRL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(BRL_LMutexDestroy(nullptr), BRL_ERR_BAD_ARGUMENT);
}

TEST(BrlLMutex, MisuseIsRefusedNotUndefined) {
  BRL_LMutex m = 0;
  ASSERT_EQ(BRL_LMutexCreate(&m, 0), BRL_OK);
  EXPECT_EQ(BRL_LMutexRelease(m), BRL_ERR_NOT_OWNER);  // not held at all
  ASSERT_EQ(BRL_LMutexAcquire(m), BRL_OK);
  // The mutex is not recursive: a second acquire by its owner returns an error instead of
  // blocking.
  EXPECT_EQ(BRL_LMutexAcquire(m), BRL_ERR_DEADLOCK);
  EXPECT_EQ(BRL_LMutexDestroy(&m), BRL_ERR_BUSY);  // held by this thread
  int32_t other_release = 0, other_destroy = 0;
  // The second thread tries both calls while this one still holds the mutex. Its results are read
  // only after the join.
  std::thread t([&] {
    other_release = BRL_LMutexRelease(m);
    other_destroy = BRL_LMutexDestroy(&m);
  });
  t.join();
  EXPECT_EQ(other_release, BRL_ERR_NOT_OWNER);
  EXPECT_EQ(other_destroy, BRL_ERR_BUSY);  // held by another thread
  EXPECT_EQ(BRL_LMutexRelease(m), BRL_OK);
  EXPECT_EQ(BRL_LMutexDestroy(&m), BRL_OK);
}

TEST(BrlAtomic, ReturnsNewValueAndWraps) {
  volatile uint32_t v = 0;
  EXPECT_EQ(BRL_AtomicIncrement(&v), 1u);
  EXPECT_EQ(BRL_AtomicIncrement(&v), 2u);
  EXPECT_EQ(BRL_AtomicDecrement(&v), 1u);
  EXPECT_EQ(BRL_AtomicDecrement(&v), 0u);
  // The counter is unsigned and wraps both ways: 0 minus 1 gives 0xFFFFFFFF, and adding 1 to that
  // gives 0.
  EXPECT_EQ(BRL_AtomicDecrement(&v), 0xFFFFFFFFu);
  EXPECT_EQ(BRL_AtomicIncrement(&v), 0u);
}
