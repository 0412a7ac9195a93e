// The packets of a fragmented PKI request, checked byte by byte and through an independent
// client.

#include <gtest/gtest.h>

#include <numeric>

#include "test_client.h"
#include "vqp/pki_verbs.h"
#include "vqp_fixture.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

namespace {

constexpr uint32_t kEchoVerb = 200;   // answers the payload it got
constexpr uint32_t kSizedVerb = 201;  // answers u32 n bytes of 0, 1, 2, ... with code u32 c

// The payload echo last received. SetUp clears it, so while it is empty no request with content
// has reached the handler.
std::vector<uint8_t> lastPayload;

int32_t echo(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  lastPayload.assign(call.payload, call.payload + call.payloadSize);
  reply = lastPayload;
  return 0;
}

// Lets a test choose the size and the code of a reply independently; the bytes are produced even
// when the code is not 0. Byte i is i modulo 256.
int32_t sized(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  if (call.payloadSize != 8) return VRIQ_ERR_BAD_PARAMETER;
  std::vector<uint8_t> p(call.payload, call.payload + 8);
  reply.resize(get32(p, 0));
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = uint8_t(i);
  return int32_t(get32(p, 4));
}

// Steps of 7 modulo 256 repeat only after 256 bytes, so a fragment that is lost or put in the
// wrong place changes the result.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

std::vector<uint8_t> sizedRequest(uint32_t n, int32_t code) {
  std::vector<uint8_t> p;
  put32(p, n);
  put32(p, uint32_t(code));
  return p;
}

}  // namespace

// Installs the two handlers for each test and removes them afterwards, because the handler table
// is shared by the whole process.
class FramingTest : public VqpTest {
 protected:
  void SetUp() override {
    VqpTest::SetUp();
    kvr::vqp::setPkiVerbHandler(kEchoVerb, &echo);
    kvr::vqp::setPkiVerbHandler(kSizedVerb, &sized);
    lastPayload.clear();
  }
  void TearDown() override {
    kvr::vqp::setPkiVerbHandler(kEchoVerb, nullptr);
    kvr::vqp::setPkiVerbHandler(kSizedVerb, nullptr);
    VqpTest::TearDown();
  }
};

TEST_F(FramingTest, SmallRequestIsOnePacketAndOneReply) {
  std::vector<uint8_t> payload = pattern(100, 1);
  std::vector<uint8_t> packet = requestHeader(kEchoVerb, 100, 100);
  packet.insert(packet.end(), payload.begin(), payload.end());
  // A 33-byte header and 100 bytes of payload.
  ASSERT_EQ(packet.size(), 133u);
  Packet p = send(kConnection, packet);
  ASSERT_EQ(p.rc, 0);
  ASSERT_EQ(p.reply.size(), 12u + 100u);
  // The first word counts what follows it: 4 bytes of marker, 4 of code and 100 of data. The
  // marker 0xFFFFFFFF in place of a handle says that nothing is left to fetch.
  EXPECT_EQ(get32(p.reply, 0), 108u);
  EXPECT_EQ(get32(p.reply, 4), 0xFFFFFFFFu);
  EXPECT_EQ(get32(p.reply, 8), 0u);
  EXPECT_EQ(std::vector<uint8_t>(p.reply.begin() + 12, p.reply.end()), payload);
}

TEST_F(FramingTest, EmptyReplyCarriesOnlyTheCode) {
  Packet p = send(kConnection, [] {
    auto h = requestHeader(kSizedVerb, 8, 4);
    auto r = sizedRequest(0, 0);
    h.insert(h.end(), r.begin(), r.end());
    return h;
  }());
  ASSERT_EQ(p.rc, 0);
  EXPECT_EQ(p.reply, (std::vector<uint8_t>{8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST_F(FramingTest, ThousandByteRequestIsAcknowledgedThenCompleted) {
  std::vector<uint8_t> payload = pattern(1000, 3);
  std::vector<uint8_t> first = requestHeader(kEchoVerb, 1000, 1000);
  // A packet holds at most 522 bytes, so 489 bytes of payload fit behind the 33-byte header.
  first.insert(first.end(), payload.begin(), payload.begin() + 489);
  ASSERT_EQ(first.size(), 522u);

  Packet ack = send(kConnection, first);
  ASSERT_EQ(ack.rc, 0);
  ASSERT_EQ(ack.reply.size(), 8u);
  // An acknowledgement carries only the handle, which the client must send back with the next
  // piece.
  EXPECT_EQ(get32(ack.reply, 0), 4u);
  uint32_t handle = get32(ack.reply, 4);
  EXPECT_NE(handle, 0xFFFFFFFFu);
  EXPECT_TRUE(lastPayload.empty()) << "served before the request was whole";

  std::vector<uint8_t> second = continuation(handle, payload.data() + 489, 511);
  // A continuation has a 5-byte prefix, so the remaining 511 bytes make 516.
  ASSERT_EQ(second.size(), 516u);
  Packet rest = send(kConnection, second);
  ASSERT_EQ(rest.rc, 0);
  EXPECT_EQ(lastPayload, payload);
  // The echo of 1,000 bytes starts coming back: 510 after the code, then the rest.
  ASSERT_EQ(rest.reply.size(), 522u);
  // Handle, code and 510 bytes of data: 4 + 4 + 510 = 518.
  EXPECT_EQ(get32(rest.reply, 0), 518u);
  EXPECT_NE(get32(rest.reply, 4), 0xFFFFFFFFu);
  EXPECT_EQ(get32(rest.reply, 8), 0u);

  Packet last = send(kConnection, continuation(get32(rest.reply, 4)));
  ASSERT_EQ(last.rc, 0);
  // Only the first reply packet has the code, so here the 490 remaining bytes follow the marker
  // directly.
  ASSERT_EQ(last.reply.size(), 8u + 490u);
  EXPECT_EQ(get32(last.reply, 0), 4u + 490u);
  EXPECT_EQ(get32(last.reply, 4), 0xFFFFFFFFu);
}

TEST_F(FramingTest, LargeReplyComesInFullPacketsWithCodeFirstAndMarkerLast) {
  // A code other than 0 does not suppress the reply: both reach the client.
  Exchange x = pkiRequest(kConnection, kSizedVerb, sizedRequest(5000, 17), 65536);
  ASSERT_EQ(x.transport, 0);
  EXPECT_EQ(x.code, 17);
  ASSERT_EQ(x.reply.size(), 5000u);
  for (size_t i = 0; i < x.reply.size(); ++i) ASSERT_EQ(x.reply[i], uint8_t(i)) << i;

  // 510 + 8 x 514 + 378.
  ASSERT_EQ(x.received.size(), 10u);
  for (size_t i = 0; i < x.received.size(); ++i) {
    const auto& r = x.received[i];
    EXPECT_LE(r.size(), 522u);
    bool last = i + 1 == x.received.size();
    EXPECT_EQ(get32(r, 4) == 0xFFFFFFFFu, last) << "packet " << i;
    EXPECT_EQ(r.size(), last ? 8u + 378u : 522u) << "packet " << i;
  }
  // After the first packet the client only fetches.
  for (size_t i = 1; i < x.sent.size(); ++i) EXPECT_EQ(x.sent[i].size(), 5u);
}

TEST_F(FramingTest, LongRequestAndLongReplyTogether) {
  std::vector<uint8_t> payload = pattern(3000, 9);
  Exchange x = pkiRequest(kConnection, kEchoVerb, payload, 3000);
  ASSERT_EQ(x.transport, 0);
  EXPECT_EQ(x.code, 0);
  EXPECT_EQ(x.reply, payload);
  // 489 + 517 x 4 + 443: five acknowledgements, then 510 + 514 x 4 + 434.
  ASSERT_EQ(x.received.size(), 5u + 6u);
  // The sixth request packet completes the request, so its answer is already the first of the six
  // reply packets.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(x.received[i].size(), 8u);
}

TEST_F(FramingTest, ReplyLargerThanTheClientsRoomIsRefused) {
  // The reply is one byte larger than the room the client announced. The exchange itself succeeds,
  // and the refusal comes as the verb's code with no data.
  Exchange x = pkiRequest(kConnection, kSizedVerb, sizedRequest(600, 0), 599);
  ASSERT_EQ(x.transport, 0);
  EXPECT_EQ(x.code, VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_TRUE(x.reply.empty());
}

TEST_F(FramingTest, SmallerMaxFragmentIsHonoured) {
  std::vector<uint8_t> packet = requestHeader(kSizedVerb, 8, 1000, 100);
  auto r = sizedRequest(300, 0);
  packet.insert(packet.end(), r.begin(), r.end());
  Packet p = send(kConnection, packet);
  ASSERT_EQ(p.rc, 0);
  // The limit of 100 covers the code and the data but not the handle, so this first packet brings
  // 96 of the 300 bytes.
  EXPECT_EQ(get32(p.reply, 0), 4u + 100u);
  EXPECT_EQ(p.reply.size(), 8u + 100u);
}

TEST_F(FramingTest, ReplyIsScatteredOverTheReplyPieces) {
  std::vector<uint8_t> packet = requestHeader(kSizedVerb, 8, 100);
  auto r = sizedRequest(20, 0);
  packet.insert(packet.end(), r.begin(), r.end());
  // Gathered from three pieces, scattered over a 12-byte header area and two data pieces.
  KVR_Fragment out[3] = {{packet.data(), 10}, {packet.data() + 10, 0}, {packet.data() + 10, uint32_t(packet.size() - 10)}};
  uint8_t head[12], a[5], b[50];
  KVR_Fragment in[3] = {{head, 12}, {a, 5}, {b, 50}};
  uint32_t length = 0;
  ASSERT_EQ(kvr::impl::ZQCVQPRequestEx(kConnection, 93, 3, out, 3, in, &length), 0);
  // 12 bytes of header and 20 of data. The pieces are filled in order: the data bytes 0 to 4 land
  // in a, and 5 to 19 in b.
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(head[0], 28);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[4], 4);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(b[14], 19);
}

TEST_F(FramingTest, ReplyPacketLargerThanTheReplyAreaIsRefused) {
  // The announced room of 100 is enough for the 20 bytes, so the refusal comes from the 16-byte
  // area, which cannot hold the 32-byte packet.
  std::vector<uint8_t> packet = requestHeader(kSizedVerb, 8, 100);
  auto r = sizedRequest(20, 0);
  packet.insert(packet.end(), r.begin(), r.end());
  KVR_Fragment out{packet.data(), uint32_t(packet.size())};
  uint8_t area[16];
  KVR_Fragment in{area, sizeof area};
  // Starts at a value other than 0 to show that the failing call writes it.
  uint32_t length = 99;
  EXPECT_EQ(kvr::impl::ZQCVQPRequestEx(kConnection, 93, 1, &out, 1, &in, &length),
            VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 0u);
}

TEST_F(FramingTest, ClosedConnectionForgetsItsRequest) {
  std::vector<uint8_t> first = requestHeader(kEchoVerb, 1000, 1000);
  std::vector<uint8_t> payload = pattern(1000, 0);
  first.insert(first.end(), payload.begin(), payload.begin() + 489);
  Packet ack = send(kConnection, first);
  ASSERT_EQ(ack.rc, 0);
  uint32_t handle = get32(ack.reply, 4);

  fake_engine::closeConnection(kConnection);
  // The same connection number is bound again, so the old handle fails because the close dropped
  // the request and not because the connection is unknown.
  fake_engine::bindConnection(kConnection, server_);
  Packet late = send(kConnection, continuation(handle, payload.data() + 489, 511));
  // An unknown handle fails the packet itself, so the error is in rc and there is no reply code to
  // read.
  EXPECT_EQ(late.rc, KVR_ERR_REQUEST_FAILED);
  EXPECT_TRUE(lastPayload.empty());
}

TEST_F(FramingTest, ConnectionsReassembleSeparately) {
  constexpr uint32_t kOther = 8;
  fake_engine::bindConnection(kOther, server_);
  std::vector<uint8_t> a = pattern(700, 1), b = pattern(900, 2);
  std::vector<uint8_t> fa = requestHeader(kEchoVerb, 700, 700), fb = requestHeader(kEchoVerb, 900, 900);
  fa.insert(fa.end(), a.begin(), a.begin() + 489);
  fb.insert(fb.end(), b.begin(), b.begin() + 489);
  Packet ackA = send(kConnection, fa);
  Packet ackB = send(kOther, fb);
  ASSERT_EQ(ackA.rc, 0);
  ASSERT_EQ(ackB.rc, 0);
  // The request that started second finishes first, with 900 - 489 = 411 bytes. Each echo is
  // checked before the other request ends, because lastPayload holds only the latest one.
  Packet endB = send(kOther, continuation(get32(ackB.reply, 4), b.data() + 489, 411));
  ASSERT_EQ(endB.rc, 0);
  EXPECT_EQ(lastPayload, b);
  Packet endA = send(kConnection, continuation(get32(ackA.reply, 4), a.data() + 489, 211));
  ASSERT_EQ(endA.rc, 0);
  EXPECT_EQ(lastPayload, a);
  fake_engine::closeConnection(kOther);
}

TEST_F(FramingTest, UnboundConnectionGetsTheEnginesCode) {
  std::vector<uint8_t> packet = requestHeader(kEchoVerb, 0, 0);
  // The code from looking up the connection comes back unchanged as the result of the call.
  EXPECT_EQ(send(99, packet).rc, fake_engine::kNotConnected);
}
