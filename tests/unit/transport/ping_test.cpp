#include <gtest/gtest.h>

#include "core/transport/vqp93.h"
#include "fake_vqp.h"

namespace {

Bytes lastRequest;
Bytes pingReply;
uint32_t claimedLength = 0;
int32_t pingRc = 0;

int32_t fakePing(uint32_t, uint32_t function, uint32_t requestLength, const void* request,
                 uint32_t replyCapacity, uint32_t* replyLength, void* reply) {
  EXPECT_EQ(function, 93u);
  EXPECT_EQ(replyCapacity, 512u);
  const auto* p = static_cast<const uint8_t*>(request);
  lastRequest.assign(p, p + requestLength);
  if (pingRc != 0) return pingRc;
  std::memcpy(reply, pingReply.data(), pingReply.size());
  *replyLength = claimedLength ? claimedLength : static_cast<uint32_t>(pingReply.size());
  return 0;
}

class Ping : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeVqp::install();
    ZQCFunctionTable[22] = reinterpret_cast<void*>(&fakePing);
    pingRc = 0;
    claimedLength = 0;
  }
  void TearDown() override { FakeVqp::reset(); }
};

TEST_F(Ping, RequestAndReply) {
  pingReply = pattern(40, 2);
  Bytes out(512, 0xEE);
  uint32_t length = 0;
  EXPECT_EQ(VXVQP93s1PingServer(3, 0x01020304, 0x9EF, &length, out.data()), 0);
  EXPECT_EQ(lastRequest, (Bytes{1, 4, 3, 2, 1, 0xEF, 0x09, 0, 0}));
  EXPECT_EQ(length, 40u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 40), pingReply);
  EXPECT_EQ(out[40], 0xEE);
  EXPECT_EQ(VXVQP93s1PingServer(3, 0, 2, &length, nullptr), 0);  // no buffer: length only
  EXPECT_EQ(length, 40u);
}

TEST_F(Ping, Failures) {
  uint32_t length = 7;
  pingRc = -625;
  EXPECT_EQ(VXVQP93s1PingServer(3, 0, 2, &length, nullptr), -625);
  EXPECT_EQ(length, 7u);
  pingRc = 0;
  pingReply = pattern(8, 0);
  claimedLength = 513;  // more than the receive area
  EXPECT_EQ(VXVQP93s1PingServer(3, 0, 2, &length, nullptr), VRIQ_ERR_BAD_PARAMETER);
  FakeVqp::reset();
  EXPECT_EQ(VXVQP93s1PingServer(3, 0, 2, &length, nullptr), KVR_ERR_CLIENT_NOT_BOUND);
}

}  // namespace
