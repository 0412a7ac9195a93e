// Packets that do not fit an exchange: each case is a sequence of packets on one
// connection, of which the last must be refused with a code (and nothing read beyond it).

#include <gtest/gtest.h>

#include <functional>

#include "test_client.h"
#include "vqp/pki_verbs.h"
#include "vqp_fixture.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

namespace {

constexpr uint32_t kEchoVerb = 200;
// Counts the runs of echo, so a test can show that a refused request never reached its handler.
int served = 0;

// The reply has the size of the payload, so a 1000-byte request brings a reply too long for one
// 522-byte area and the client has to fetch it in pieces.
int32_t echo(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  ++served;
  reply.assign(call.payload, call.payload + call.payloadSize);
  return 0;
}

std::vector<uint8_t> header(uint32_t payloadSize, uint32_t replyRoom = 4096) {
  return requestHeader(kEchoVerb, payloadSize, replyRoom);
}

// Only the number of added bytes matters: a 33-byte header with 489 more fills a packet of 522
// exactly.
std::vector<uint8_t> withBytes(std::vector<uint8_t> p, size_t n) {
  p.resize(p.size() + n, 0x5A);
  return p;
}

std::vector<uint8_t> cutTo(std::vector<uint8_t> p, size_t n) {
  p.resize(n);
  return p;
}

// Overwrites four bytes in place, low byte first, so at + 3 must lie within the packet. With at =
// 9 and v = 19 the message size becomes 13 00 00 00 in hex.
std::vector<uint8_t> setWord(std::vector<uint8_t> p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i));
  return p;
}

// A packet may depend on the reply to the one before it (its handle).
using Step = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& previousReply)>;

Step fixed(std::vector<uint8_t> p) {
  return [p](const std::vector<uint8_t>&) { return p; };
}
// Takes the handle from offset 4 of the previous reply, so it can't be a first step: the reply is
// still empty then and get32 checks no bounds.
Step follow(size_t bytes) {
  return [bytes](const std::vector<uint8_t>& r) {
    return withBytes(continuation(get32(r, 4)), bytes);
  };
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  uint32_t function = 93;
};

}  // namespace

class MalformedTest : public VqpTest {
 protected:
  // The base class goes first because it resets the engine and binds the connection. The handler
  // table is keyed by verb alone, so TearDown has to take echo out again.
  void SetUp() override {
    VqpTest::SetUp();
    kvr::vqp::setPkiVerbHandler(kEchoVerb, &echo);
    served = 0;
  }
  void TearDown() override {
    kvr::vqp::setPkiVerbHandler(kEchoVerb, nullptr);
    VqpTest::TearDown();
  }
};

TEST_F(MalformedTest, RefusedWithACode) {
  // Sizes sit right at the limits. 33 + 490 = 523 is one byte over a packet, 19 is one below the
  // 20 bytes of message head, and after 489 of 1000 bytes the request still owes 511, so 512 is
  // one too many. Once those 511 have arrived the echoed reply is being fetched, and a
  // continuation may carry no data.
  const std::vector<Case> cases = {
      {"empty packet", {fixed({})}},
      {"longer than a packet", {fixed(withBytes(header(600), 490))}},
      {"unknown subfunction", {fixed(setWord(header(0), 0, 3))}},
      {"other function", {fixed(header(0))}, 94},
      {"header cut short", {fixed(cutTo(header(0), 32))}},
      {"four bytes", {fixed({2, 0xFF, 0xFF, 0xFF})}},
      {"message size below its head", {fixed(setWord(header(0), 9, 19))}},
      {"message size far too large", {fixed(setWord(header(0), 9, 0xFFFFFFF0u))}},
      {"more bytes than the message size", {fixed(withBytes(header(10), 11))}},
      {"nonzero reserved word", {fixed(setWord(header(0), 17, 1))}},
      {"max fragment too small", {fixed(setWord(header(0), 5, 7))}},
      {"continuation without a request", {fixed(continuation(1, nullptr, 0))}},
      {"continuation with a stale handle",
       {fixed(withBytes(header(1000), 489)),
        [](const std::vector<uint8_t>& r) { return withBytes(continuation(get32(r, 4) + 1), 511); }}},
      {"continuation owing bytes but empty", {fixed(withBytes(header(1000), 489)), follow(0)}},
      {"continuation beyond the message", {fixed(withBytes(header(1000), 489)), follow(512)}},
      {"data while the reply is fetched", {fixed(withBytes(header(1000), 489)), follow(511), follow(1)}},
      {"ping cut short", {fixed({1, 1, 0, 0, 0, 0xEF, 9, 0})}},
      {"ping too long", {fixed({1, 1, 0, 0, 0, 0xEF, 9, 0, 0, 0})}},
      {"ping option unknown", {fixed({1, 2, 0, 0, 0, 0xEF, 9, 0, 0})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Binding anew gives each case its own start, whatever exchange the case before it left open.
    fake_engine::closeConnection(kConnection);
    fake_engine::bindConnection(kConnection, server_);
    std::vector<uint8_t> reply;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      std::vector<uint8_t> packet = c.steps[i](reply);
      // Exactly the bytes of the packet: the sanitizers catch a read past them.
      std::unique_ptr<uint8_t[]> exact(new uint8_t[packet.size() ? packet.size() : 1]);
      // An empty packet still gets a one-byte block, so the call sees a valid pointer with size 0.
      // The copy is skipped because data() of an empty vector may be null.
      if (!packet.empty()) std::memcpy(exact.get(), packet.data(), packet.size());
      std::vector<uint8_t> area(522);
      uint32_t length = 0;
      int32_t rc = kvr::impl::ZQCVQPRequest(kConnection, c.function, uint32_t(packet.size()),
                                            exact.get(), 522, &length, area.data());
      // Steps before the last must succeed, and their reply, cut to the reported length, feeds the
      // next step. A failure here ends the whole test, since later steps would have no handle to
      // use.
      if (i + 1 < c.steps.size()) {
        ASSERT_EQ(rc, 0) << "step " << i;
        reply.assign(area.begin(), area.begin() + length);
      } else {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(length, 0u);
      }
    }
  }
}

TEST_F(MalformedTest, ARefusedPacketAbandonsTheExchangeAndANewOneWorks) {
  Packet ack = send(kConnection, withBytes(header(1000), 489));
  ASSERT_EQ(ack.rc, 0);
  uint32_t handle = get32(ack.reply, 4);
  // 511 bytes are still owed, so an empty continuation is refused. The next packet has the right
  // size and handle and fails only because the exchange is over.
  EXPECT_NE(send(kConnection, continuation(handle)).rc, 0);
  // The old handle is gone with the exchange.
  EXPECT_NE(send(kConnection, withBytes(continuation(handle), 511)).rc, 0);
  EXPECT_EQ(served, 0);

  // The reply room equals the echoed 1000 bytes, so this also covers a reply that just fits.
  Exchange x = pkiRequest(kConnection, kEchoVerb, std::vector<uint8_t>(1000, 1), 1000);
  EXPECT_EQ(x.transport, 0);
  EXPECT_EQ(x.reply.size(), 1000u);
  EXPECT_EQ(served, 1);
}

// The 489 bytes of the first request must be dropped. If they were kept, the echo would be longer
// than 30 bytes or contain 0x5A.
TEST_F(MalformedTest, ANewHeaderRestartsAnUnfinishedRequest) {
  ASSERT_EQ(send(kConnection, withBytes(header(1000), 489)).rc, 0);
  Exchange x = pkiRequest(kConnection, kEchoVerb, std::vector<uint8_t>(30, 2), 100);
  EXPECT_EQ(x.transport, 0);
  EXPECT_EQ(x.reply, std::vector<uint8_t>(30, 2));
}

TEST_F(MalformedTest, BadArgumentsOfTheRequestCalls) {
  uint8_t area[16];
  uint32_t length;
  EXPECT_EQ(kvr::impl::ZQCVQPRequest(kConnection, 93, 9, nullptr, 16, &length, area),
            VRIQ_ERR_BAD_PARAMETER);
  // A well-formed request for the version, whose 4-byte answer would fit in 16, so the null
  // receive area is the only thing wrong.
  uint8_t ping[9] = {1, 0, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(kvr::impl::ZQCVQPRequest(kConnection, 93, 9, ping, 16, &length, nullptr),
            VRIQ_ERR_BAD_PARAMETER);
  KVR_Fragment bad{nullptr, 4};
  KVR_Fragment in{area, sizeof area};
  EXPECT_EQ(kvr::impl::ZQCVQPRequestEx(kConnection, 93, 1, &bad, 1, &in, &length),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(kvr::impl::ZQCVQPRequestEx(kConnection, 93, 1, nullptr, 1, &in, &length),
            VRIQ_ERR_BAD_PARAMETER);
}
