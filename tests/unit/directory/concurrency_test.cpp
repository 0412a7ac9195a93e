/*
 * Runs four threads that log in as alice on separate contexts, add twenty values each to a worker
 * entry of their own and read them back. The entries differ but the store behind them is shared,
 * so a lost change or a failed call under contention shows up in the counts. The main thread
 * compares the counts after joining.
 */
#include <thread>

#include "tree.h"

namespace kvr::test {
namespace {

class Concurrency : public TreeTest {};

TEST_F(Concurrency, ThreadsChangeAndReadTheirOwnEntries) {
  constexpr int kThreads = 4, kValues = 20;
  for (int t = 0; t < kThreads; ++t)
    ASSERT_EQ(0, tree_->addEntry("OU=PKI.O=ACME", "CN=worker" + std::to_string(t), "USER"));
  ASSERT_EQ(0, tree_->grant("O=ACME", "[All Attributes Rights]", "[Public]", KVR_ATTR_READ));
  std::vector<std::thread> threads;
  // Each thread touches only its own element, so the vector needs no lock.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      KVR_CONTEXT c = KVR_NO_CONTEXT;
      std::u16string me = fromUtf8("CN=worker" + std::to_string(t) + ".OU=PKI.O=ACME");
      if (impl::ZQCCreateContext(t, &c) || impl::ZQCResolveName(c, 0x44, u"CN=alice.OU=PKI.O=ACME") ||
          impl::ZQCLogin(c, kAlicePassword.c_str()) || impl::ZQCResolveName(c, 0x44, me.c_str())) {
        ++failures[t];
        return;
      }
      for (int i = 0; i < kValues; ++i) {
        std::u16string v = fromUtf8("v" + std::to_string(i));
        KVR_Value r{KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, 0, 4, u"Description", 0, 0, v.c_str()};
        if (impl::ZQCModifyEntry(c, 1, &r)) ++failures[t];
      }
      std::vector<std::u16string> values;
      if (readAll(c, u"Description", 256, values) || values.size() != kValues) ++failures[t];
      impl::ZQCFreeContext(c);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::vector<int>(kThreads, 0), failures);
}

}  // namespace
}  // namespace kvr::test
