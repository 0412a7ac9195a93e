#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "osa/osa_random.h"

#include <sys/syscall.h>
#include <unistd.h>

// The kernel's random bytes as the layer asks for them: counted, then fetched by the
// system call itself.
namespace {
size_t kernelBytesAsked = 0;
}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  kernelBytesAsked += length;
  return syscall(SYS_getrandom, buffer, length, flags);
}

namespace {

// The bytes come from the kernel first: the fill asks it for every byte before stirring.
TEST(OsaRandom, KernelBytesFirst) {
  std::vector<uint8_t> buffer(100, 0);
  kernelBytesAsked = 0;
  EXPECT_EQ(OSA_GetRandom(buffer.data(), uint32_t(buffer.size()), 1, 2, 3, 4), 0);
  EXPECT_EQ(kernelBytesAsked, buffer.size());
}

TEST(OsaRandom, ChangesExactlyTheBytesAsked) {
  struct Case {
    const char* name;
    uint32_t length;
  } cases[] = {{"one byte", 1}, {"one pass", 13}, {"passes and rest", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 16 extra bytes are a guard: they must keep 0xA5 after the call. With 13 bytes to a pass,
    // 100 is 7 passes and 9 bytes over.
    std::vector<uint8_t> buffer(c.length + 16, 0xA5);
    EXPECT_EQ(OSA_GetRandom(buffer.data(), c.length, 1, 2, 3, 4), 0);
    for (size_t i = c.length; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xA5) << i;
  }
  uint8_t untouched = 0x5A;
  EXPECT_EQ(OSA_GetRandom(&untouched, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(untouched, 0x5A);
  EXPECT_EQ(OSA_GetRandom(nullptr, 10, 0, 0, 0, 0), 0);
}

// The stir alone saturates quickly; the kernel's fill keeps every byte value in play.
TEST(OsaRandom, BytesSpreadOverEveryValueAndCallsDiffer) {
  std::vector<uint8_t> a(65536), b(65536);
  ASSERT_EQ(OSA_GetRandom(a.data(), static_cast<uint32_t>(a.size()), 0, 0, 0, 0), 0);
  ASSERT_EQ(OSA_GetRandom(b.data(), static_cast<uint32_t>(b.size()), 0, 0, 0, 0), 0);
  EXPECT_NE(a, b);
  // 65536 bytes over 256 values give 256 each with a standard deviation near 16, so the bounds lie
  // about 8 deviations away.
  std::array<int, 256> counts{};
  for (uint8_t v : a) ++counts[v];
  for (int v = 0; v < 256; ++v) {
    // 256 expected per value; a fair source stays far inside these bounds.
    EXPECT_GT(counts[v], 128) << v;
    EXPECT_LT(counts[v], 384) << v;
  }
}

TEST(OsaRandom, ManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::array<uint8_t, 32>> out(8);
  for (size_t t = 0; t < out.size(); ++t) {
    // The index is captured by value because the loop goes on changing it; each thread writes only
    // its own array.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) OSA_GetRandom(out[t].data(), 32, static_cast<uint32_t>(t), 0, 0, 0);
    });
  }
  for (auto& t : threads) t.join();
  for (size_t t = 1; t < out.size(); ++t) EXPECT_NE(out[t], out[0]);
}

}  // namespace
