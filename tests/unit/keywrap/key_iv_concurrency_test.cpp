// IVs made on many threads at once: each IV takes its draws in one piece, so together they
// are exactly the IVs one thread would have made in a row (in some order).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "toolkit/keywrap/key_iv.h"

TEST(KeyIvConcurrency, ThreadsNeverInterleaveTheirDraws) {
  constexpr int kThreads = 8, kEach = 100;
  constexpr uint32_t kSecond = 5000000;
  // In a row first (the first IV reseeds at kSecond), then the same again on threads.
  std::vector<std::array<uint8_t, 8>> inRow;
  for (int i = 0; i < kThreads * kEach; ++i) {
    std::array<uint8_t, 8> iv{};
    vriq::keywrap::makeKeyIV(u"CN=same", iv.data(), kSecond);
    inRow.push_back(iv);
  }
  std::array<uint8_t, 8> other{};
  vriq::keywrap::makeKeyIV(u"CN=same", other.data(), kSecond + 1);
  std::array<uint8_t, 8> first{};
  vriq::keywrap::makeKeyIV(u"CN=same", first.data(), kSecond);  // reseeds at kSecond again
  std::vector<std::vector<std::array<uint8_t, 8>>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kEach - (t == 0 ? 1 : 0); ++i) {
        std::array<uint8_t, 8> iv{};
        vriq::keywrap::makeKeyIV(u"CN=same", iv.data(), kSecond);
        made[size_t(t)].push_back(iv);
      }
    });
  for (auto& th : threads) th.join();
  std::vector<std::array<uint8_t, 8>> all = {first};
  for (const auto& list : made) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  std::sort(inRow.begin(), inRow.end());
  EXPECT_EQ(all, inRow);
}
