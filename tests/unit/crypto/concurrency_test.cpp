/*
 * Races the client's start and stop against each other and against provider calls. The first test
 * lets two threads start at once and expects one provider start with a count of two. The second
 * keeps four threads creating and destroying contexts while the main thread restarts the client.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client_guard.h"
#include "crypto/qxr_stubs.h"
#include "vriq/vriq_codes.h"

namespace {

using Concurrency = CryptoClientTest;

TEST_F(Concurrency, SimultaneousStartsStartOnceAndCountBoth) {
  const uint32_t goodbyes = QXRX_TestGoodbyeCount();
  std::atomic<bool> go{false};
  // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
  // needed.
  int32_t results[2] = {-1, -1};
  uint32_t words[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      results[t] = QXR_Init(&words[t]);
    });
  // Releases both spinning threads together, which makes their starts likely to overlap.
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(InitCounter, 2);
  QXR_ShutdownAll();
  EXPECT_EQ(QXRX_TestGoodbyeCount(), goodbyes + 1);  // one start, one goodbye
}

TEST_F(Concurrency, CallsRacingAStopSeeEitherTheProviderOrNotInitialized) {
  ASSERT_EQ(QXR_Init(&word_), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!stop.load()) {
        uint32_t context = 0;
        const int32_t rc = QXR_CreateContext(0, &context);
        if (rc == 0) {
          const int32_t d = QXR_DestroyContext(context);
          // A stop in between ends the module and its contexts; a restart makes a new module.
          if (d != 0 && d != QXR_ERR_NOT_INITIALIZED && d != QXR_ERR_BAD_ARGUMENT) ++unexpected;
        } else if (rc != QXR_ERR_NOT_INITIALIZED) {
          ++unexpected;
        }
      }
    });
  // Fifty restarts let stops fall both between and inside the workers' create and destroy pairs.
  for (int round = 0; round < 50; ++round) {
    QXR_ShutdownAll();
    ASSERT_EQ(QXR_Init(&word_), 0);
  }
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
