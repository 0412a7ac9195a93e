// The verb table: Get Server IP And DNS Info, and verbs nobody answers.

#include <gtest/gtest.h>

#include "test_client.h"
#include "vqp/pki_verbs.h"
#include "vqp_fixture.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

class VerbsTest : public VqpTest {
 protected:
  void SetUp() override {
    VqpTest::SetUp();
    kvr::NetworkAddress v4;
    v4.type = 9;
    v4.bytes = {10, 1, 2, 3};
    v4.dnsNames = {u"a.b", u"srv"};
    kvr::NetworkAddress v6;
    v6.type = 17;
    v6.bytes = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    server_.addresses = {v4, v6};
    fake_engine::bindConnection(kConnection, server_);
  }
};

TEST_F(VerbsTest, ServerAddressInfoWithTwoAddresses) {
  Exchange x = pkiRequest(kConnection, 14, version(0), 65536);
  ASSERT_EQ(x.transport, 0);
  ASSERT_EQ(x.code, 0);
  const std::vector<uint8_t> expected = {
      0, 0, 0, 0,                    // version
      2, 0,                          // addresses
      4, 0, 10, 1, 2, 3,             // 10.1.2.3
      2, 0,                          // two names
      3, 0, 'a', 0, '.', 0, 'b', 0, 0, 0,
      3, 0, 's', 0, 'r', 0, 'v', 0, 0, 0,
      16, 0, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
      0, 0,                          // no names ...
      0, 0, 0, 0,                    // ... so one empty one
  };
  EXPECT_EQ(x.reply, expected);
}

TEST_F(VerbsTest, ServerAddressInfoOfAServerWithoutAddresses) {
  server_.addresses.clear();
  fake_engine::bindConnection(kConnection, server_);
  Exchange x = pkiRequest(kConnection, 14, version(0), 64);
  ASSERT_EQ(x.code, 0);
  EXPECT_EQ(x.reply, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(VerbsTest, ServerAddressInfoRefusals) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    int32_t code;
  };
  const Case cases[] = {
      {"no version", {}, VRIQ_ERR_BAD_PARAMETER},
      {"short version", {0, 0}, VRIQ_ERR_BAD_PARAMETER},
      {"a later version", version(1), VRIQ_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange x = pkiRequest(kConnection, 14, c.payload, 65536);
    ASSERT_EQ(x.transport, 0);
    EXPECT_EQ(x.code, c.code);
    EXPECT_TRUE(x.reply.empty());
  }
}

TEST_F(VerbsTest, UnknownVerbsAreUnsupported) {
  for (uint32_t verb : {0u, 1u, 6u, 13u, 99u, 0xFFFFFFFFu}) {
    Exchange x = pkiRequest(kConnection, verb, version(0), 65536);
    ASSERT_EQ(x.transport, 0);
    EXPECT_EQ(x.code, VRIQ_ERR_UNSUPPORTED) << verb;
  }
}

namespace {
int32_t whoAsks(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  put32(reply, call.connection);
  put32(reply, call.server.entryId);
  put32(reply, call.replyRoom);
  return 5;
}
}  // namespace

TEST_F(VerbsTest, ALaterModuleFillsTheTable) {
  kvr::vqp::setPkiVerbHandler(2, &whoAsks);
  Exchange x = pkiRequest(kConnection, 2, version(3), 300);
  kvr::vqp::setPkiVerbHandler(2, nullptr);
  EXPECT_EQ(x.code, 5);
  std::vector<uint8_t> expected;
  put32(expected, kConnection);
  put32(expected, kServerId);
  put32(expected, 300);
  EXPECT_EQ(x.reply, expected);
  EXPECT_EQ(pkiRequest(kConnection, 2, version(3), 300).code, VRIQ_ERR_UNSUPPORTED);
}
