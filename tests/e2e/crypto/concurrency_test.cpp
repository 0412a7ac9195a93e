// Several threads exchange session keys on their own connections and move keys across them.
#include <thread>

#include "crypto/prxdfm/prxdfm.h"
#include "crypto_fixture.h"
#include "toolkit/keywrap/key_wrap.h"

using namespace crypto_e2e;

// Runs the key exchange and key wrapping from six threads at once. Each thread has its own
// connection, opened beforehand and alternating between two servers, and its own provider context.
// In each of five rounds it renews the session key, wraps the imported RSA key, has the server
// unwrap it and compares the result with the original DER. Failures go into one slot per thread,
// so no lock is needed, and are checked after the joins.
TEST_F(CryptoE2eTest, ThreadsExchangeAndWrapOnTheirOwnConnections) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 5;
  std::vector<KVR_CONTEXT> mine;
  // connect() appends to the fixture's connections_ without a lock, so it must finish before the
  // threads start.
  for (int t = 0; t < kThreads; ++t) mine.push_back(connect(t % 2 ? vriqtest::kSrv2Full : vriqtest::kSrv1Full));
  const std::vector<uint8_t> der = pkcs8(rsaKey());
  const ServerSide& server = ServerSide::get();
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const KVR_CONTEXT c = mine[size_t(t)];
      // A provider context serves one thread at a time: a search runs over two calls.
      uint32_t context = 0, key = 0;
      if (QXR_CreateContext(0, &context) != 0 ||
          QXRX_TestImportPrivateKey(context, der.data(), uint32_t(der.size()), &key) != 0)
        ++failures[size_t(t)];
      for (int round = 0; round < kRounds; ++round) {
        // Round 0 creates the session key; rounds 1 to 4 replace it.
        if ((round == 0 ? PRXDFM_InitSessionKey(c) : PRXDFM_SyncSessionKey(c)) != 0) ++failures[size_t(t)];
        std::vector<uint8_t> blob(8192), back(8192);
        // Both lengths go in as capacity and come back as the size used, so each round sets them
        // to 8192 again.
        uint32_t length = uint32_t(blob.size()), backLength = uint32_t(back.size());
        if (pkis_WrapZencKey(context, c, key, u"CN=worker", 0, &length, blob.data(), 1) != 0 ||
            server.unwrap(c, blob.data(), length, back.data(), &backLength) != 0 ||
            std::vector<uint8_t>(back.begin(), back.begin() + backLength) != der)
          ++failures[size_t(t)];
      }
      PRXDFM_FinishSessionKey(c);
      QXR_DestroyContext(context);
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << t;
}
