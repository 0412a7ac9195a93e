/*
 * Tests the counting semaphore, the read-write lock and the thread wrappers with real threads.
 * Atomics carry results out of the threads, and joins come before the final checks and before an
 * object is destroyed. Short sleeps only give another thread time to block.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "osa/osa_core.h"
#include "osa/osa_threads.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(OsaSemaphore, TimedWaitTakesWhileCountedThenTimesOut) {
  OSA_SEMAPHORE* s = nullptr;
  ASSERT_EQ(OSA_AllocSemaphore(0, 0, 0, 1, &s), 0);
  EXPECT_EQ(OSA_WaitOnSemaphore(s, 0), 0);  // takes at once
  const auto start = Clock::now();
  EXPECT_EQ(OSA_WaitOnSemaphore(s, 0), ETIMEDOUT);
  EXPECT_EQ(OSA_WaitOnSemaphore(s, 50), ETIMEDOUT);
  // The bound lies 5 ms under the requested 50, so a small difference between clocks does not fail
  // the test.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
  EXPECT_EQ(OSA_WaitOnSemaphore(s, -5), ETIMEDOUT);  // a deadline in the past
  int32_t count = -1;
  EXPECT_EQ(OSA_QuerySemaphore(s, &count), 0);
  EXPECT_EQ(count, 0);  // a timed-out wait takes nothing
  EXPECT_EQ(OSA_PostSemaphore(s), 0);
  EXPECT_EQ(OSA_PostSemaphore(s), 0);
  EXPECT_EQ(OSA_QuerySemaphore(s, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(OSA_FreeSemaphore(s), 0);
}

TEST(OsaSemaphore, AllocRefusesWhatItCannotHonour) {
  OSA_SEMAPHORE* s = nullptr;
  EXPECT_EQ(OSA_AllocSemaphore(0, 1, 0, 1, &s), OSA_ERR_FAILURE);
  EXPECT_EQ(OSA_AllocSemaphore(0, 0, 1, 1, &s), OSA_ERR_FAILURE);
  EXPECT_EQ(OSA_AllocSemaphore(0, 0, 0, 1, nullptr), OSA_ERR_FAILURE);
  // A refused allocation leaves the caller's pointer as it was.
  EXPECT_EQ(s, nullptr);
}

TEST(OsaSemaphore, PostWakesAWaiterForever) {
  OSA_SEMAPHORE* s = nullptr;
  ASSERT_EQ(OSA_AllocSemaphore(0, 0, 0, 0, &s), 0);
  std::atomic<int> woke{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (OSA_WaitForeverOnSemaphore(s) == 0) ++woke;
    });
  }
  // A post may come before its waiter has started; the count keeps it, so four posts release four
  // waiters in either order.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(OSA_PostSemaphore(s), 0);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woke.load(), 4);
  EXPECT_EQ(OSA_FreeSemaphore(s), 0);
}

// Ends normally with null, which lets the join tell a finished wait from a cancelled one.
void* waitForever(void* semaphore) {
  semx_wait(static_cast<semx_t*>(semaphore));
  return nullptr;
}

TEST(OsaSemaphore, CancelledWaiterGivesTheMutexBack) {
  semx_t s;
  ASSERT_EQ(semx_init(&s, 0, 0), 0);
  pthread_t waiter;
  ASSERT_EQ(OSA_pthread_create(&waiter, nullptr, waitForever, &s), 0);
  // Gives the thread time to block inside the wait, the point where a cancellation could leave the
  // internal mutex locked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(pthread_cancel(waiter), 0);
  void* result = nullptr;
  ASSERT_EQ(OSA_pthread_join(waiter, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  // The mutex is free again: post and read both take it.
  EXPECT_EQ(semx_post(&s), 0);
  int32_t count = 0;
  EXPECT_EQ(semx_getvalue(&s, &count), 0);
  // The count is exactly the one post, so the cancelled wait took nothing.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(semx_destroy(&s), 0);
}

TEST(OsaRwLock, ReadersShareAndTheLastOneLetsTheWriterIn) {
  OSA_RWLOCK lock;
  ASSERT_EQ(OSA_rw_init(&lock), 0);
  ASSERT_EQ(OSA_rw_rdlock(&lock), 0);
  ASSERT_EQ(OSA_rw_rdlock(&lock), 0);
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    EXPECT_EQ(OSA_rw_wrlock(&lock), 0);
    wrote = true;
    EXPECT_EQ(OSA_rw_unlock(&lock), 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Two read holds are out, so the writer must still be waiting. It must go on waiting after the
  // first release and get in only after the second.
  EXPECT_FALSE(wrote.load());
  // The last reader releases from another thread than the first one took it on.
  std::thread([&] { EXPECT_EQ(OSA_rw_unlock(&lock), 0); }).join();
  EXPECT_FALSE(wrote.load());
  EXPECT_EQ(OSA_rw_unlock(&lock), 0);
  writer.join();
  EXPECT_TRUE(wrote.load());
  EXPECT_EQ(OSA_rw_unlock(&lock), EPERM);  // nobody holds it: no second holder let in
  EXPECT_EQ(OSA_rw_wrlock(&lock), 0);
  // Turns the write hold into a read hold without releasing the lock in between. The counters
  // below show one reader and no writer, so a single unlock frees it.
  EXPECT_EQ(OSA_rw_wr2rdlock(&lock), 0);
  EXPECT_EQ(lock.readers, 1u);
  EXPECT_EQ(lock.writer, 0u);
  EXPECT_EQ(OSA_rw_unlock(&lock), 0);
  EXPECT_EQ(OSA_rw_destroy(&lock), 0);
}

TEST(OsaRwLock, WritersExcludeEachOtherAndReaders) {
  OSA_RWLOCK lock;
  ASSERT_EQ(OSA_rw_init(&lock), 0);
  int shared = 0;
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        OSA_rw_wrlock(&lock);
        // shared is a plain int guarded by the lock alone. Raising it in two steps makes it odd
        // for a moment, so a reader let in too early can see an odd value.
        shared += 1;
        shared += 1;
        OSA_rw_unlock(&lock);
        OSA_rw_rdlock(&lock);
        if (shared % 2 != 0) torn = true;
        OSA_rw_unlock(&lock);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn.load());
  // A lost update between two writers would leave less than 1600.
  EXPECT_EQ(shared, 4 * 200 * 2);
  EXPECT_EQ(OSA_rw_destroy(&lock), 0);
}

TEST(OsaThreads, WrappersPassThrough) {
  pthread_t self = OSA_pthread_self();
  EXPECT_NE(OSA_pthread_equal(self, pthread_self()), 0);
  pthread_t child;
  // The exit value 7 travels through OSA_pthread_exit to the join, though the lambda never
  // returns.
  ASSERT_EQ(OSA_pthread_create(&child, nullptr, [](void*) -> void* { OSA_pthread_exit(reinterpret_cast<void*>(7)); },
                               nullptr),
            0);
  void* value = nullptr;
  EXPECT_EQ(OSA_pthread_join(child, &value), 0);
  EXPECT_EQ(value, reinterpret_cast<void*>(7));
  EXPECT_EQ(OSA_pthread_equal(self, child), 0);
  // Signal 0 delivers nothing and only performs the error checks.
  EXPECT_EQ(OSA_pthread_kill(self, 0), 0);
}

}  // namespace
