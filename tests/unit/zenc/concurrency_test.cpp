#include "fake_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Modules on many threads start, make and drop contexts and say goodbye at once; the
// registry keeps each module's contexts apart.
TEST(ProviderConcurrency, ModulesOnManyThreads) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const uint32_t module = 0x7000 + t;
      FakeLock lock;
      for (int round = 0; round < 200; ++round) {
        if (QXRX_Hello(module, &lock, FakeLock::unlock) != 0) ++failures[t];
        uint32_t contexts[4] = {};
        for (uint32_t &c : contexts)
          if (QXRX_CreateContext(module, 0, &c) != 0) ++failures[t];
        if (QXRX_DestroyContext(module, contexts[0]) != 0) ++failures[t];
        if (QXRX_ContextCount(module) != 3) ++failures[t];
        if (QXRX_Goodbye(module) != 0) ++failures[t];
      }
      if (lock.releases != 200 * 5) ++failures[t];
    });
  }
  for (auto &th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}
