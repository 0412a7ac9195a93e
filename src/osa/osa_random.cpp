/*
 * Fills the caller's buffer with random bytes, then runs over it once more and XORs one gathered
 * value into each byte. The Stirrer carries a 32-bit word A from step to step, so each gathered
 * value also affects the bytes after it. The call count and the generator word outlive a pass and
 * carry over to the next.
 */
#include "osa/osa_random.h"

#include <sys/random.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr uint32_t K = 0x5A827999;           // the SHA-1 round constant
constexpr uint32_t kMultiplier = 0x2C9277B5;  // odd, so the generator word never collapses

// Guards the three variables below; OSA_GetRandom holds it through both fill and the stirring.
std::mutex gatherLock;
bool randInit = false;
uint32_t callsCount = 0;
uint32_t nextRand = 0;

uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v); }

// The kernel's bytes; the seeded standard generator only when the kernel gives none.
void fill(uint8_t* out, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop asks
    // again for what is left.
    const ssize_t n = getrandom(out + done, length - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  if (done == length) return;
  if (!randInit) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::srand(static_cast<unsigned>(now.tv_usec));
    randInit = true;
  }
  for (; done < length; ++done) out[done] = static_cast<uint8_t>(std::rand());
}

class Stirrer {
 public:
  // The words are kept by reference, so the caller's array must live until run returns.
  Stirrer(uint8_t* out, uint32_t length, const uint32_t (&words)[4]) : mOut(out), mLength(length), mWords(words) {}

  void run() {
    for (;;) {
      // Thirteen steps repeat until the buffer ends: 20 bytes take one full round and then steps 0
      // to 6. The caller's words enter at step 9, so the tenth byte is the first they affect.
      for (int step = 0; step < 13; ++step) {
        if (mAt == mLength) return;
        mOut[mAt++] ^= static_cast<uint8_t>(value(step));
      }
    }
  }

 private:
  // With A = 0, x = 5 and y = 3 this gives 5 | 0xFFFFFFFC = 0xFFFFFFFD.
  void mix(uint32_t x, uint32_t y) { A = (A ^ x) | ((~A) ^ y); }

  // The byte of each step; steps 'a' to 'm'.
  uint32_t value(int step) {
    switch (step) {
      case 0: {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        // Only the low 32 bits of the nanosecond count are used: 5 s and 7 ns make 5,000,000,007,
        // which leaves 705,032,711.
        A ^= low32(static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec));
        return A;
      }
      case 2:
        getrusage(RUSAGE_SELF, &mUsage);
        mix(low32(mUsage.ru_minflt), low32(mUsage.ru_majflt));
        return A;
      case 3:
        mix(low32(gettid()), low32(getpid()));
        return A;
      case 4:
        // times also fills mTimes, which steps 5 and 10 read, so this step has to come before
        // them.
        mix(low32(getppid()), low32(times(&mTimes)));
        // Folds all four bytes of A into the low byte, the only one that run keeps.
        return (A ^ (A >> 8)) | ((A >> 16) + (A >> 24));
      case 5:
        mix(low32(mTimes.tms_stime), low32(mTimes.tms_utime));
        mix(K, low32(std::clock()));
        return A;
      case 7: {
        timeval now{};
        gettimeofday(&now, nullptr);
        mix(low32(now.tv_sec), low32(now.tv_usec));
        return A;
      }
      case 9:
        sleep(0);
        for (uint32_t w : mWords) mix(w, K);
        return A;
      case 10:
        stirStorage();
        return A;
      case 11:
        // The | 1 makes the left factor odd, and odd times odd stays odd, so the stored word
        // cannot become 0.
        nextRand = (((A ^ nextRand) | ((~A) ^ K)) | 1) * kMultiplier;
        mix(low32(std::clock()), nextRand);
        return A;
      // These steps gather nothing and give out the second byte of the current A.
      default:  // b, g, i, m
        return A >> 8;
    }
  }

  // Sixteen words of this pass's own storage: the last twelve of the resource usage, then
  // the first four of the process times.
  void stirStorage() {
    uint32_t words[16] = {};
    // Keeps both copies below inside their structures on each platform this is built for.
    static_assert(sizeof(mUsage) >= 12 * sizeof(uint32_t) && sizeof(mTimes) >= 4 * sizeof(uint32_t));
    std::memcpy(words, reinterpret_cast<const uint8_t*>(&mUsage) + sizeof(mUsage) - 12 * sizeof(uint32_t),
                12 * sizeof(uint32_t));
    std::memcpy(words + 12, &mTimes, 4 * sizeof(uint32_t));
    for (uint32_t w : words) mix(w, K);
    const uint32_t local = A;
    mix(low32(reinterpret_cast<uintptr_t>(&local)), low32(reinterpret_cast<uintptr_t>(&OSA_GetRandom)));
    mix(++callsCount, K);
  }

  uint8_t* mOut;
  uint32_t mLength;
  const uint32_t (&mWords)[4];
  uint32_t mAt = 0;
  uint32_t A = 0;
  rusage mUsage{};
  tms mTimes{};
};

}  // namespace

int32_t OSA_GetRandom(void* buffer, uint32_t length, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (buffer == nullptr || length == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t words[4] = {a, b, c, d};
  std::lock_guard<std::mutex> hold(gatherLock);
  fill(out, length);
  Stirrer(out, length, words).run();
  return 0;
}
