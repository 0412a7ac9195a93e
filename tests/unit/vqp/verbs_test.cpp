// The verb table: Get Server IP And DNS Info, and verbs nobody answers.

#include <gtest/gtest.h>

#include "kvr/zqc.h"
#include "test_client.h"
#include "vqp/pki_verbs.h"
#include "vqp_fixture.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

class VerbsTest : public VqpTest {
 protected:
  // Supplies one address with two names and one without any, so both forms of the name list appear
  // in the reply. The base class bound the connection before the addresses were set, so it is
  // bound again with the filled record.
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

// Each address has a 16-bit byte count before it. Each name has a 16-bit character count, which
// leaves out the terminating zero, then UTF-16 text: "a.b" takes 2 + 6 + 2 = 10 bytes. An address
// without names still carries an empty name after its zero count, so a reader must expect those 4
// extra bytes.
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

// Just the version word and a zero address count remain, 6 bytes, with no placeholder for a
// missing address.
TEST_F(VerbsTest, ServerAddressInfoOfAServerWithoutAddresses) {
  server_.addresses.clear();
  fake_engine::bindConnection(kConnection, server_);
  Exchange x = pkiRequest(kConnection, 14, version(0), 64);
  ASSERT_EQ(x.code, 0);
  EXPECT_EQ(x.reply, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
}

// A refusal by the service is not a transport failure: the exchange completes, the code tells the
// reason and no reply data comes with it. The version has to be a full 4-byte word, and 0 is the
// one accepted here.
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
  // Includes both ends of the 32-bit range, so the lookup has to cope with any number a client
  // sends.
  for (uint32_t verb : {0u, 1u, 6u, 13u, 99u, 0xFFFFFFFFu}) {
    Exchange x = pkiRequest(kConnection, verb, version(0), 65536);
    ASSERT_EQ(x.transport, 0);
    EXPECT_EQ(x.code, VRIQ_ERR_UNSUPPORTED) << verb;
  }
}

namespace {
// Returns what the call carries so the test can compare it. The code 5 is nonzero on purpose: a
// handler's code and its data must both reach the client.
int32_t whoAsks(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  put32(reply, call.connection);
  put32(reply, call.server.entryId);
  put32(reply, call.replyRoom);
  put32(reply, call.identity);
  return 5;
}
}  // namespace

// A number no service answers, so that the test borrows no real verb.
constexpr uint32_t kBorrowedVerb = 200;

TEST_F(VerbsTest, ALaterModuleFillsTheTable) {
  kvr::vqp::setPkiVerbHandler(kBorrowedVerb, &whoAsks);
  Exchange x = pkiRequest(kConnection, kBorrowedVerb, version(3), 300);
  // Taken out before the last request, which shows that a null handler makes the verb unsupported
  // again.
  kvr::vqp::setPkiVerbHandler(kBorrowedVerb, nullptr);
  EXPECT_EQ(x.code, 5);
  std::vector<uint8_t> expected;
  put32(expected, kConnection);
  put32(expected, kServerId);
  put32(expected, 300);
  put32(expected, fake_engine::kIdentity);
  EXPECT_EQ(x.reply, expected);
  EXPECT_EQ(pkiRequest(kConnection, kBorrowedVerb, version(3), 300).code, VRIQ_ERR_UNSUPPORTED);
}

namespace {
int ran = 0;
// Writes the identity as the only word, so the reply equals version(identity) and tells who the
// handler thought was calling.
int32_t counted(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  ++ran;
  put32(reply, call.identity);
  return 0;
}

// Request: u32 version, u32 entry, u32 attribute (0: entry rights, else "CA"), u32 need.
int32_t checksRights(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  // The word at offset 8 picks the check and the one at 12 gives the rights needed. The result of
  // the check becomes the completion code, so the client sees a denial directly.
  std::vector<uint8_t> p(call.payload, call.payload + call.payloadSize);
  if (p.size() != 16) return VRIQ_ERR_BAD_PARAMETER;
  reply = version(0);
  if (get32(p, 8) == 0) return kvr::vqp::requireEntryRights(call, get32(p, 4), get32(p, 12));
  return kvr::vqp::requireAttributeRights(call, get32(p, 4), u"CA", get32(p, 12));
}
}  // namespace

TEST_F(VerbsTest, AnonymousConnectionsGetOnlyTheOpenVerbs) {
  constexpr uint32_t kAnonymous = 8;
  // Identity 0 makes the connection anonymous, while kConnection is bound with the default
  // identity.
  fake_engine::bindConnection(kAnonymous, server_, 0);
  kvr::vqp::setPkiVerbHandler(2, &counted);
  // Verb 2 is registered without an access argument and so needs an identity; this one is open to
  // all. The same handler serves both, so any difference in outcome comes from the table and not
  // from the handler.
  kvr::vqp::setPkiVerbHandler(3, &counted, kvr::vqp::VerbAccess::Open);
  ran = 0;
  Exchange closed = pkiRequest(kAnonymous, 2, version(3), 300);
  Exchange open = pkiRequest(kAnonymous, 3, version(3), 300);
  Exchange addresses = pkiRequest(kAnonymous, 14, version(0), 65536);
  Exchange authenticated = pkiRequest(kConnection, 2, version(3), 300);
  // The verbs are removed before the checks, so they don't stay in the table for later tests
  // whatever the checks find.
  kvr::vqp::setPkiVerbHandler(2, nullptr);
  kvr::vqp::setPkiVerbHandler(3, nullptr);
  fake_engine::closeConnection(kAnonymous);

  EXPECT_EQ(closed.transport, 0);
  EXPECT_EQ(closed.code, KVR_ERR_NO_ACCESS);
  EXPECT_TRUE(closed.reply.empty());
  EXPECT_EQ(open.code, 0);
  EXPECT_EQ(open.reply, version(0));  // an open verb sees no identity
  EXPECT_EQ(addresses.code, 0);
  EXPECT_EQ(authenticated.code, 0);
  EXPECT_EQ(authenticated.reply, version(fake_engine::kIdentity));
  EXPECT_EQ(ran, 2);  // the refused call never reached its handler
}

TEST_F(VerbsTest, HandlersCheckTheRightsOfTheCallsIdentity) {
  constexpr uint32_t kEntry = 300;
  constexpr uint32_t kAnonymous = 8;
  fake_engine::bindConnection(kAnonymous, server_, 0);
  // An empty attribute name grants rights on the entry itself; a name such as "CA" grants them on
  // that attribute alone.
  fake_engine::grant(fake_engine::kIdentity, kEntry, u"", KVR_ENTRY_BROWSE | KVR_ENTRY_ADD);
  fake_engine::grant(fake_engine::kIdentity, kEntry, u"CA", KVR_ATTR_READ);
  fake_engine::grant(0, kEntry, u"", KVR_ENTRY_ADD);  // even a grant to nobody is not used
  // Open access lets the anonymous call through to the handler, so its refusal must come from the
  // rights check and not from the verb table.
  kvr::vqp::setPkiVerbHandler(2, &checksRights, kvr::vqp::VerbAccess::Open);
  struct Case {
    const char* name;
    uint32_t connection;
    uint32_t entry;
    uint32_t attribute;
    uint32_t need;
    int32_t code;
  };
  // All requested bits must be held: with browse and add granted, add plus delete fails although
  // add alone passes. Rights on entry 300 don't carry over to 301.
  const Case cases[] = {
      {"entry right held", kConnection, kEntry, 0, KVR_ENTRY_ADD, 0},
      {"both entry rights held", kConnection, kEntry, 0, KVR_ENTRY_BROWSE | KVR_ENTRY_ADD, 0},
      {"one of two entry rights missing", kConnection, kEntry, 0, KVR_ENTRY_ADD | KVR_ENTRY_DELETE,
       KVR_ERR_NO_ACCESS},
      {"another entry", kConnection, kEntry + 1, 0, KVR_ENTRY_ADD, KVR_ERR_NO_ACCESS},
      {"attribute right held", kConnection, kEntry, 1, KVR_ATTR_READ, 0},
      {"attribute right missing", kConnection, kEntry, 1, KVR_ATTR_WRITE, KVR_ERR_NO_ACCESS},
      {"no identity", kAnonymous, kEntry, 0, KVR_ENTRY_ADD, KVR_ERR_NO_ACCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four words make up the 16 bytes that checksRights insists on: version, entry, attribute,
    // rights. Any other size would give a parameter error instead of the expected code.
    std::vector<uint8_t> p = version(0);
    put32(p, c.entry);
    put32(p, c.attribute);
    put32(p, c.need);
    EXPECT_EQ(pkiRequest(c.connection, 2, p, 64).code, c.code);
  }
  kvr::vqp::setPkiVerbHandler(2, nullptr);
  fake_engine::closeConnection(kAnonymous);
}
