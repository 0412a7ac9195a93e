#include <gtest/gtest.h>

#include "core/transport/vqp93.h"
#include "fake_vqp.h"

namespace {

class FragmentRequest : public ::testing::Test {
 protected:
  void SetUp() override { FakeVqp::install(); }
  void TearDown() override { FakeVqp::reset(); }
};

TEST_F(FragmentRequest, SmallRequestIsOnePacket) {
  const Bytes request = pattern(100, 1);
  Bytes reply(4, 0xEE);
  KVR_Fragment req{const_cast<uint8_t*>(request.data()), 100};
  KVR_Fragment rep{reply.data(), 4};
  FakeVqp::script = {{0xFFFFFFFF, 0, {9, 8, 7, 6}}};
  uint32_t received = 99;
  EXPECT_EQ(VXCPKIFragmentRequest(5, 14, 1, &req, 1, &rep, &received), 0);
  EXPECT_EQ(received, 4u);
  EXPECT_EQ(reply, (Bytes{9, 8, 7, 6}));
  EXPECT_EQ(FakeVqp::connection, 5u);
  ASSERT_EQ(FakeVqp::packets.size(), 1u);
  const Bytes& p = FakeVqp::packets[0];
  ASSERT_EQ(p.size(), 133u);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(getLE(p, 1), 0xFFFFFFFFu);
  EXPECT_EQ(getLE(p, 5), 514u);
  EXPECT_EQ(getLE(p, 9), 120u);
  EXPECT_EQ(getLE(p, 13), 0u);
  EXPECT_EQ(getLE(p, 17), 0u);
  EXPECT_EQ(getLE(p, 21), 0u);
  EXPECT_EQ(getLE(p, 25), 14u);
  EXPECT_EQ(getLE(p, 29), 4u);
  EXPECT_EQ(Bytes(p.begin() + 33, p.end()), request);
}

TEST_F(FragmentRequest, LargeRequestContinuesAfterAnAcknowledgement) {
  const Bytes request = pattern(1000, 3);
  Bytes reply(8);
  KVR_Fragment req[2] = {{const_cast<uint8_t*>(request.data()), 600},
                         {const_cast<uint8_t*>(request.data()) + 600, 400}};
  KVR_Fragment rep{reply.data(), 8};
  FakeVqp::script = {{0x11223344, std::nullopt, {}}, {0xFFFFFFFF, 0, {1, 2, 3, 4, 5, 6, 7, 8}}};
  uint32_t received = 0;
  EXPECT_EQ(VXCPKIFragmentRequest(1, 3, 2, req, 1, &rep, &received), 0);
  EXPECT_EQ(received, 8u);
  EXPECT_EQ(reply, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(FakeVqp::packets.size(), 2u);
  const Bytes& first = FakeVqp::packets[0];
  const Bytes& second = FakeVqp::packets[1];
  ASSERT_EQ(first.size(), 33u + 489);
  EXPECT_EQ(getLE(first, 9), 1020u);
  EXPECT_EQ(Bytes(first.begin() + 33, first.end()), Bytes(request.begin(), request.begin() + 489));
  ASSERT_EQ(second.size(), 5u + 511);
  EXPECT_EQ(second[0], 2);
  EXPECT_EQ(getLE(second, 1), 0x11223344u);
  EXPECT_EQ(Bytes(second.begin() + 5, second.end()), Bytes(request.begin() + 489, request.end()));
  // The acknowledgement put the reply back at its start.
  EXPECT_EQ(FakeVqp::replyRoom[1], 12u + 8);
}

TEST_F(FragmentRequest, ReplyArrivesOverSeveralPackets) {
  const Bytes request = pattern(10, 5);
  const Bytes expected = pattern(1200, 9);
  Bytes reply(1200, 0);
  KVR_Fragment req{const_cast<uint8_t*>(request.data()), 10};
  KVR_Fragment rep[3] = {{reply.data(), 400}, {reply.data() + 400, 400}, {reply.data() + 800, 400}};
  FakeVqp::script = {
      {0xA1, 0, Bytes(expected.begin(), expected.begin() + 510)},
      {0xA2, std::nullopt, Bytes(expected.begin() + 510, expected.begin() + 1024)},
      {0xFFFFFFFF, std::nullopt, Bytes(expected.begin() + 1024, expected.end())},
  };
  uint32_t received = 0;
  EXPECT_EQ(VXCPKIFragmentRequest(1, 5, 1, &req, 3, rep, &received), 0);
  EXPECT_EQ(received, 1200u);
  EXPECT_EQ(reply, expected);
  ASSERT_EQ(FakeVqp::packets.size(), 3u);
  EXPECT_EQ(FakeVqp::packets[1], (Bytes{2, 0xA1, 0, 0, 0}));  // header only, fetching
  EXPECT_EQ(FakeVqp::packets[2], (Bytes{2, 0xA2, 0, 0, 0}));
  EXPECT_EQ(FakeVqp::replyRoom[0], 522u);
  EXPECT_EQ(FakeVqp::replyRoom[1], 522u);
}

TEST_F(FragmentRequest, LargeReplyAreaInTheHeader) {
  Bytes reply(65536);
  const Bytes request = pattern(8, 0);
  KVR_Fragment req{const_cast<uint8_t*>(request.data()), 8};
  KVR_Fragment rep{reply.data(), 65536};
  FakeVqp::script = {{0xFFFFFFFF, 0, {}}};
  EXPECT_EQ(VXCPKIFragmentRequest(1, 12, 1, &req, 1, &rep, nullptr), 0);
  const Bytes& p = FakeVqp::packets.at(0);
  EXPECT_EQ(getLE(p, 5), 514u);
  EXPECT_EQ(getLE(p, 9), 28u);
  EXPECT_EQ(getLE(p, 13) | getLE(p, 17) | getLE(p, 21), 0u);
  EXPECT_EQ(getLE(p, 25), 12u);
  EXPECT_EQ(getLE(p, 29), 65536u);
}

TEST_F(FragmentRequest, Failures) {
  struct Case {
    const char* name;
    std::deque<ScriptedReply> script;
    int32_t rc;
  } cases[] = {
      {"fragment length 2", {{0xFFFFFFFF, std::nullopt, {}, 0, 2u}}, KVR_ERR_SHORT_FRAGMENT},
      {"service code passes",
       {{0xFFFFFFFF, VRIQ_ERR_UNSUPPORTED, {0, 0, 0, 0}}},
       VRIQ_ERR_UNSUPPORTED},
      {"client code passes", {{0, std::nullopt, {}, -625}}, -625},
      {"header cut short", {{0xFFFFFFFF, 0, {}, 0, std::nullopt, 6u}}, KVR_ERR_SHORT_FRAGMENT},
      {"more claimed than arrived", {{0xFFFFFFFF, 0, {1, 2}, 0, 40u}}, KVR_ERR_SHORT_FRAGMENT},
      {"acknowledged with nothing left to send",
       {{0x5, std::nullopt, {}}, {0x6, std::nullopt, {}}},
       KVR_ERR_SHORT_FRAGMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVqp::install();
    FakeVqp::script = c.script;
    const Bytes request = pattern(4, 0);
    Bytes reply(16);
    KVR_Fragment req{const_cast<uint8_t*>(request.data()), 4};
    KVR_Fragment rep{reply.data(), 16};
    uint32_t received = 77;
    EXPECT_EQ(VXCPKIFragmentRequest(1, 2, 1, &req, 1, &rep, &received), c.rc);
  }
}

TEST_F(FragmentRequest, FinalPacketWithoutDataLeavesNothingReceived) {
  Bytes reply(4);
  KVR_Fragment rep{reply.data(), 4};
  FakeVqp::script = {{0xFFFFFFFF, std::nullopt, {}}};
  uint32_t received = 77;
  EXPECT_EQ(VXCPKIFragmentRequest(1, 2, 0, nullptr, 1, &rep, &received), 0);
  EXPECT_EQ(received, 0u);
}

TEST_F(FragmentRequest, AServerThatNeverEndsItsReplyIsLeftAfterWhatTheRequestCanNeed) {
  const Bytes data64 = pattern(64, 4);
  struct Case {
    const char* name;
    size_t requestSize;
    std::deque<ScriptedReply> script;
    ScriptedReply forever;
    size_t mostPackets;  // what the request and a 64-byte reply can take, by hand
  } cases[] = {
      // Fragment lengths 5 to 7 neither acknowledge nor carry the completion code.
      {"fragment length 5 for ever", 4, {}, {0x51, std::nullopt, {0}}, 3},
      {"the reply area filled, then empty packets", 4, {{0x52, 0, data64}}, {0x53, std::nullopt, {}}, 3},
      // 3000 bytes: 489 in the first packet, then 517 per packet: 6 packets; then the reply.
      {"acknowledgements after the request was sent", 3000, {}, {0x54, std::nullopt, {}}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVqp::install();
    FakeVqp::script = c.script;
    FakeVqp::forever = c.forever;
    const Bytes request = pattern(c.requestSize, 1);
    Bytes reply(64);
    KVR_Fragment req{const_cast<uint8_t*>(request.data()), static_cast<uint32_t>(request.size())};
    KVR_Fragment rep{reply.data(), 64};
    uint32_t received = 77;
    EXPECT_EQ(VXCPKIFragmentRequest(1, 2, 1, &req, 1, &rep, &received), KVR_ERR_SHORT_FRAGMENT);
    EXPECT_LE(FakeVqp::packets.size(), c.mostPackets);
  }
}

TEST_F(FragmentRequest, AShortReplyPacketThatIsNotTheLastIsRefused) {
  // The first packet's room is 510 bytes of the 1000-byte area; a server that sends 100 of
  // them and then the last packet would leave bytes 100 to 509 unwritten yet received.
  Bytes reply(1000, 0xEE);
  KVR_Fragment rep{reply.data(), 1000};
  struct Case {
    const char* name;
    size_t requestSize;
    std::deque<ScriptedReply> script;
  } cases[] = {
      {"short first data packet", 8, {{0x61, 0, pattern(100, 3)}, {0xFFFFFFFF, std::nullopt, pattern(50, 5)}}},
      {"code only, then data", 8, {{0x62, 0, {}}, {0xFFFFFFFF, std::nullopt, pattern(50, 5)}}},
      {"full first, short second", 8,
       {{0x63, 0, pattern(510, 3)}, {0x64, std::nullopt, pattern(10, 4)}, {0xFFFFFFFF, std::nullopt, {1}}}},
      // Data while the request is still being sent, then an acknowledgement that would move
      // the reply back to its start.
      {"an acknowledgement after reply data", 1000,
       {{0x65, 0, pattern(510, 3)}, {0x66, std::nullopt, {}}, {0xFFFFFFFF, std::nullopt, {1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVqp::install();
    FakeVqp::script = c.script;
    const Bytes request = pattern(c.requestSize, 2);
    KVR_Fragment req{const_cast<uint8_t*>(request.data()), static_cast<uint32_t>(request.size())};
    uint32_t received = 77;
    EXPECT_EQ(VXCPKIFragmentRequest(1, 2, 1, &req, 1, &rep, &received), KVR_ERR_SHORT_FRAGMENT);
  }
}

TEST(FragmentRequestUnbound, Answers663) {
  FakeVqp::reset();
  uint32_t received = 0;
  EXPECT_EQ(VXCPKIFragmentRequest(1, 2, 0, nullptr, 0, nullptr, &received),
            KVR_ERR_CLIENT_NOT_BOUND);
}

}  // namespace
