// Several threads run fragmented requests on their own connections while another thread
// keeps closing two of them; each reply that completes is the one its request asked for.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_client.h"
#include "vqp/pki_verbs.h"
#include "vqp_fixture.h"

using namespace vqp_test;

namespace {

constexpr uint32_t kEchoVerb = 200;

int32_t echo(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  reply.assign(call.payload, call.payload + call.payloadSize);
  return 0;
}

}  // namespace

TEST_F(VqpTest, ConnectionsOnSeveralThreads) {
  kvr::vqp::setPkiVerbHandler(kEchoVerb, &echo);
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  for (int t = 0; t < kThreads; ++t) fake_engine::bindConnection(1000 + t, server_);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint32_t connection = 1000 + t;
      for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> payload(300 + 97 * ((t + round) % 20), uint8_t(t * 31 + round));
        Exchange x = pkiRequest(connection, kEchoVerb, payload, uint32_t(payload.size()));
        // The closer may abandon an exchange (-255); what does complete is the right reply.
        bool closable = t >= kThreads - 2;
        if (x.transport == 0 ? (x.code != 0 || x.reply != payload) : !closable) ++wrong;
        uint8_t ping[9] = {1, 0, 0, 0, 0, 2, 0, 0, 0};
        uint8_t reply[16];
        uint32_t length = 0;
        if (kvr::impl::ZQCVQPRequest(connection, 93, 9, ping, 16, &length, reply) != 0 || length != 4) ++wrong;
      }
    });
  }
  // Drops the exchanges of the last two connections at random moments.
  std::atomic<bool> done{false};
  std::thread closer([&] {
    while (!done) {
      kvr::vqpConnectionClosed(1000 + kThreads - 1);
      kvr::vqpConnectionClosed(1000 + kThreads - 2);
      std::this_thread::yield();
    }
  });
  for (auto& th : threads) th.join();
  done = true;
  closer.join();
  for (int t = 0; t < kThreads; ++t) fake_engine::closeConnection(1000 + t);
  kvr::vqp::setPkiVerbHandler(kEchoVerb, nullptr);
  EXPECT_EQ(wrong.load(), 0);
}
