/*
 * Checks SEC_unitok, which splits writable text at any of a set of delimiter units. The first call
 * passes the text and later ones pass null to continue from a position remembered per thread. The
 * tests cover the splitting itself, delimiters that change midway, and threads tokenizing side by
 * side.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "toolkit/unicode/sec_uni.h"

namespace {

// Collects all tokens of s. Each is copied up to its zero unit before the next call, and s must
// stay alive until the last call returns.
std::vector<std::u16string> tokens(char16_t* s, const char16_t* delimiters) {
  std::vector<std::u16string> out;
  for (char16_t* t = SEC_unitok(s, delimiters); t != nullptr; t = SEC_unitok(nullptr, delimiters))
    out.emplace_back(t);
  return out;
}

TEST(SecUniTok, FreshThreadContinuingGetsNull) {
  // Starts as a non-null value that is never read through, so the null seen afterwards must come
  // from the call. The new thread has no remembered position.
  char16_t* got = reinterpret_cast<char16_t*>(1);
  std::thread([&] { got = SEC_unitok(nullptr, u"."); }).join();
  EXPECT_EQ(got, nullptr);
}

TEST(SecUniTok, Splits) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> expect;
  } cases[] = {
      {u"CN=a.OU=b.O=c", {u"CN=a", u"OU=b", u"O=c"}},
      {u"..a...b.", {u"a", u"b"}},
      {u"abc", {u"abc"}},
      {u"...", {}},
      {u"", {}},
      {u"a,b.c", {u"a", u"b", u"c"}},
  };
  for (auto& c : cases) {
    std::u16string buf = c.text;
    EXPECT_EQ(tokens(buf.data(), u".,"), c.expect);
    EXPECT_EQ(SEC_unitok(nullptr, u".,"), nullptr);  // stays at the end
  }
}

TEST(SecUniTok, DelimitersMayChangeBetweenCalls) {
  char16_t s[] = u"a.b,c";
  EXPECT_EQ(std::u16string(SEC_unitok(s, u",")), u"a.b");
  // The search resumes after the comma that ended the first token, so the earlier dot is no longer
  // seen.
  EXPECT_EQ(std::u16string(SEC_unitok(nullptr, u".")), u"c");
}

TEST(SecUniTok, ThreadsKeepTheirOwnPosition) {
  constexpr int kThreads = 4;
  std::vector<std::vector<std::u16string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &got] {
      std::u16string text;
      for (int k = 0; k < 200; ++k) text += std::u16string(1, char16_t(u'a' + i)) + u".";
      char16_t* t = SEC_unitok(text.data(), u".");
      while (t != nullptr) {
        got[i].emplace_back(t);
        // Yielding between calls encourages the threads to interleave, so that a shared position
        // would mix their letters.
        std::this_thread::yield();
        t = SEC_unitok(nullptr, u".");
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(got[i], std::vector<std::u16string>(200, std::u16string(1, char16_t(u'a' + i))));
}

}  // namespace
