/*
 * Runs the BRL atomics and mutexes from eight threads at once and checks the totals after all
 * threads have joined. One test shares a counter, one shares a single mutex around plain data, and
 * one gives each thread its own short-lived mutexes.
 */
#include "brl/brl.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
constexpr int kThreads = 8;
constexpr int kRounds = 20000;
}  // namespace

TEST(BrlConcurrency, AtomicCounterLosesNoUpdate) {
  volatile uint32_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&counter, t] {
      for (int i = 0; i < kRounds; ++i) {
        BRL_AtomicIncrement(&counter);
        if (t % 2 == 0) BRL_AtomicDecrement(&counter);
      }
    });
  }
  for (auto &th : threads) th.join();
  // Even-numbered threads undo each of their increments, so four threads add nothing and the other
  // four add 20000 each: 80000 in all.
  EXPECT_EQ(__atomic_load_n(&counter, __ATOMIC_SEQ_CST), uint32_t(kThreads / 2 * kRounds));
}

TEST(BrlConcurrency, MutexExcludes) {
  BRL_LMutex m = 0;
  ASSERT_EQ(BRL_LMutexCreate(&m, 0), BRL_OK);
  // Plain (non-atomic) data guarded only by the mutex; ThreadSanitizer reports a race
  // and the totals go wrong when exclusion fails.
  uint64_t total = 0;
  int inside = 0;
  bool overlap = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // A failed ASSERT returns from the lambda only, so it ends this thread's loop while the
        // others carry on.
        ASSERT_EQ(BRL_LMutexAcquire(m), BRL_OK);
        if (++inside != 1) overlap = true;
        total += 3;
        --inside;
        ASSERT_EQ(BRL_LMutexRelease(m), BRL_OK);
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(total, uint64_t(3) * kThreads * kRounds);
  EXPECT_EQ(BRL_LMutexDestroy(&m), BRL_OK);
}

TEST(BrlConcurrency, CreateAndDestroyFromManyThreads) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector never grows, so counting failures needs
  // no lock.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 500; ++i) {
        BRL_LMutex m = 0;
        // The chain stops at the first call that fails, so a round adds at most one failure.
        if (BRL_LMutexCreate(&m, 0) != BRL_OK || BRL_LMutexAcquire(m) != BRL_OK ||
            BRL_LMutexRelease(m) != BRL_OK || BRL_LMutexDestroy(&m) != BRL_OK)
          ++failures[t];
      }
    });
  }
  for (auto &th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}
