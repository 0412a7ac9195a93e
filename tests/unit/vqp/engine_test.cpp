// The VQP layer inside the real engine: a provisioned server answers over a connection made
// with the client functions, and libkvrsdk.so exports the test controls.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "admin/tree_fixture.h"
#include "kvr/kvr_test_controls.h"
#include "test_client.h"
#include "vqp/extensions.h"
#include "vqp/pki_verbs.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

namespace {

// Builds a tree in memory with one server that has two addresses, then connects to that server by
// name without logging in. The test controls are reset before and after each test because they
// take no context and would otherwise carry over into the next one.
class EngineVqpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = std::make_unique<kvr::TreeFixture>(":memory:");
    ASSERT_EQ(0, tree_->status());
    tree_->setPasswordIterations(kvr::TreeFixture::kTestPasswordIterations);
    ASSERT_EQ(0, tree_->initTree("ACME"));
    ASSERT_EQ(0, tree_->addOrganization("ACME"));
    ASSERT_EQ(0, tree_->addServer("O=ACME", "SRV1"));
    ASSERT_EQ(0, tree_->addServerAddress("CN=SRV1.O=ACME", "10.1.2.3", 524, 10, {"srv1.acme.test"}));
    ASSERT_EQ(0, tree_->addServerAddress("CN=SRV1.O=ACME", "10.1.2.4", 524, 20, {"b.acme", "alt"}));
    ASSERT_EQ(0, kvr::impl::ZQCCreateContext(7, &conn_));
    ASSERT_EQ(0, kvr::impl::ZQCSetContextBaseDN(conn_, nullptr, u"11..+=*\\"));
    ASSERT_EQ(0, kvr::impl::ZQCConnectToServerByName(conn_, u"CN=SRV1.O=ACME.T=ACME"));
    serverId_ = tree_->entryId("CN=SRV1.O=ACME");
    ASSERT_NE(0u, serverId_);
    kvr::impl::KVRTestResetControls();
  }
  void TearDown() override {
    // GoogleTest also runs TearDown after a failed SetUp, so conn_ may still be unset. A test that
    // frees the context itself must set conn_ back to KVR_NO_CONTEXT, or it would be freed twice.
    if (conn_ != KVR_NO_CONTEXT) kvr::impl::ZQCFreeContext(conn_);
    kvr::impl::KVRTestResetControls();
  }

  std::unique_ptr<kvr::TreeFixture> tree_;
  KVR_CONTEXT conn_ = KVR_NO_CONTEXT;
  uint32_t serverId_ = 0;
};

// Builds a name as it stands in the reply: the number of characters without the terminator as 16
// bits, each character as 16 bits, then a 16-bit zero. "alt" becomes 3, 0, 'a', 0, 'l', 0, 't', 0,
// 0, 0. Each char is widened as it is, so this suits ASCII text only.
std::vector<uint8_t> name(const char* text) {
  std::vector<uint8_t> b;
  put16(b, uint16_t(std::strlen(text)));
  for (const char* p = text; *p; ++p) put16(b, uint16_t(*p));
  put16(b, 0);
  return b;
}

TEST_F(EngineVqpTest, ServerAddressInfoOfAProvisionedServer) {
  Exchange x = pkiRequest(conn_, 14, {0, 0, 0, 0}, 65536);
  ASSERT_EQ(x.transport, 0);
  ASSERT_EQ(x.code, 0);
  // A zero word, then the number of addresses (2). Each address is its length (4), its four bytes,
  // the number of its names and the names. The port 524 and the values 10 and 20 given at set-up
  // do not appear in the reply.
  std::vector<uint8_t> expected = {0, 0, 0, 0, 2, 0, 4, 0, 10, 1, 2, 3, 1, 0};
  for (uint8_t b : name("srv1.acme.test")) expected.push_back(b);
  for (uint8_t b : std::vector<uint8_t>{4, 0, 10, 1, 2, 4, 2, 0}) expected.push_back(b);
  for (uint8_t b : name("b.acme")) expected.push_back(b);
  for (uint8_t b : name("alt")) expected.push_back(b);
  EXPECT_EQ(x.reply, expected);
}

TEST_F(EngineVqpTest, PingReadsTheConfigurationFromTheStore) {
  KVR_PkiConfig c;
  // The configuration is read first and only version is changed, so the other fields are written
  // back as they were.
  ASSERT_EQ(0, kvr::impl::KVRTestGetPkiConfig(serverId_, &c));
  c.version = 0x10005;
  ASSERT_EQ(0, kvr::impl::KVRTestSetPkiConfig(serverId_, &c));
  uint8_t request[9] = {1, 0, 0, 0, 0, 2, 0, 0, 0};
  uint8_t reply[512];
  uint32_t length = 0;
  ASSERT_EQ(0, kvr::impl::ZQCVQPRequest(conn_, 93, 9, request, 512, &length, reply));
  ASSERT_EQ(length, 4u);
  // 0x10005 with the low byte first is 5, 0, 1, 0.
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), (std::vector<uint8_t>{5, 0, 1, 0}));
}

// Kept at file level because the extension callbacks are plain functions and cannot capture a
// test's state.
std::vector<uint32_t> closedConnections;
void noteClosed(uint32_t connection) { closedConnections.push_back(connection); }
int32_t noRequest(const kvr::vqp::ExtensionCall&, std::vector<uint8_t>&) { return 0; }

TEST_F(EngineVqpTest, FreeingAContextClosesItsConnectionForTheVqpLayer) {
  uint32_t id = 0;
  kvr::vqp::ExtensionDefinition d{"Test_Close", {1, 0, 0}, &noRequest, &noteClosed};
  ASSERT_EQ(0, kvr::vqp::registerExtension(d, id));
  // Cleared just before the context is freed, so that only closes from here on are counted.
  closedConnections.clear();
  // The context number is also the connection number the VQP layer reports. It is saved here
  // because conn_ is reset to keep TearDown from freeing it again.
  KVR_CONTEXT gone = conn_;
  kvr::impl::ZQCFreeContext(conn_);
  conn_ = KVR_NO_CONTEXT;
  kvr::vqp::unregisterExtension(id);
  EXPECT_NE(std::find(closedConnections.begin(), closedConnections.end(), gone), closedConnections.end());
}

// Answers the identity it runs as, after checking that identity's supervisor right on O=ACME.
uint32_t organization = 0;
// The identity is put into the reply before the right is checked, so a refused call still shows
// who it ran as. An empty reply therefore means that this handler was not reached.
int32_t asksForSupervisor(const kvr::vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  put32(reply, call.identity);
  return kvr::vqp::requireEntryRights(call, organization, KVR_ENTRY_SUPERVISOR);
}

class VerbIdentityTest : public EngineVqpTest {
 protected:
  void SetUp() override {
    EngineVqpTest::SetUp();
    ASSERT_EQ(0, tree_->addContainer("O=ACME", "PKI"));
    ASSERT_EQ(0, tree_->addUser("OU=PKI.O=ACME", "alice", "alice-pw"));
    ASSERT_EQ(0, tree_->addUser("OU=PKI.O=ACME", "bob", "bob-pw"));
    ASSERT_EQ(0, tree_->grant("O=ACME", "[Entry Rights]", "CN=alice.OU=PKI.O=ACME", KVR_ENTRY_SUPERVISOR));
    // The handler is a plain function, so it finds the entry to check through this variable, which
    // must be set before the first request.
    organization = tree_->entryId("O=ACME");
    kvr::vqp::setPkiVerbHandler(kVerb, &asksForSupervisor);
  }
  void TearDown() override {
    // The handler table outlives the test, so the entry is taken out again before the contexts and
    // the base fixture are cleaned up.
    kvr::vqp::setPkiVerbHandler(kVerb, nullptr);
    for (KVR_CONTEXT c : opened_) kvr::impl::ZQCFreeContext(c);
    EngineVqpTest::TearDown();
  }

  // A connection to SRV1 as the user; login and authentication as asked.
  KVR_CONTEXT connection(const char16_t* user, const char* password, bool authenticate) {
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    EXPECT_EQ(0, kvr::impl::ZQCCreateContext(7, &c));
    opened_.push_back(c);
    EXPECT_EQ(0, kvr::impl::ZQCSetContextBaseDN(c, nullptr, u"11..+=*\\"));
    if (user) {
      EXPECT_EQ(0, kvr::impl::ZQCResolveName(c, 0x44, user));
      EXPECT_EQ(0, kvr::impl::ZQCLogin(c, password));
    }
    EXPECT_EQ(0, kvr::impl::ZQCConnectToServerByName(c, u"CN=SRV1.O=ACME.T=ACME"));
    if (authenticate) { EXPECT_EQ(0, kvr::impl::ZQCAuthenticateConnection(c)); }
    return c;
  }

  static constexpr uint32_t kVerb = 2;
  std::vector<KVR_CONTEXT> opened_;
};

TEST_F(VerbIdentityTest, EachCallActsAsItsConnectionsAuthenticatedIdentity) {
  const uint32_t alice = tree_->entryId("CN=alice.OU=PKI.O=ACME");
  const uint32_t bob = tree_->entryId("CN=bob.OU=PKI.O=ACME");
  struct Case {
    const char* name;
    const char16_t* user;
    const char* password;
    bool authenticate;
    int32_t code;
    uint32_t identity;  // what the handler saw; 0: it never ran
  };
  // The first three rows are refused before the handler runs and give no reply. Bob gets the same
  // code from the handler's own check, so his reply still carries his identity.
  const Case cases[] = {
      {"anonymous", nullptr, nullptr, false, KVR_ERR_NO_ACCESS, 0},
      {"authenticated without a login", nullptr, nullptr, true, KVR_ERR_NO_ACCESS, 0},
      {"logged in, connection not authenticated", u"CN=alice.OU=PKI.O=ACME", "alice-pw", false,
       KVR_ERR_NO_ACCESS, 0},
      {"alice, who holds the right", u"CN=alice.OU=PKI.O=ACME", "alice-pw", true, 0, alice},
      {"bob, who does not", u"CN=bob.OU=PKI.O=ACME", "bob-pw", true, KVR_ERR_NO_ACCESS, bob},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange x = pkiRequest(connection(c.user, c.password, c.authenticate), kVerb, version(2), 64);
    // A refusal is an answer of the verb: the exchange itself succeeds and the refusal arrives in
    // the code.
    ASSERT_EQ(x.transport, 0);
    EXPECT_EQ(x.code, c.code);
    EXPECT_EQ(x.reply, c.identity ? version(c.identity) : std::vector<uint8_t>{});
  }
}

TEST_F(VerbIdentityTest, AnonymousConnectionsKeepTheServersPublicVerbs) {
  KVR_CONTEXT anonymous = connection(nullptr, nullptr, false);
  EXPECT_EQ(pkiRequest(anonymous, 14, version(0), 65536).code, 0);
  uint8_t ping[9] = {1, 0, 0, 0, 0, 2, 0, 0, 0};
  uint8_t reply[512];
  uint32_t length = 0;
  EXPECT_EQ(0, kvr::impl::ZQCVQPRequest(anonymous, 93, 9, ping, 512, &length, reply));
}

TEST_F(VerbIdentityTest, AnIdentityWhoseEntryWasRemovedIsNoIdentity) {
  KVR_CONTEXT c = connection(u"CN=alice.OU=PKI.O=ACME", "alice-pw", true);
  ASSERT_EQ(pkiRequest(c, kVerb, version(2), 64).code, 0);
  // A second connection as alice removes her own entry, which leaves the first connection open and
  // authenticated as an entry that is gone. The empty reply at the end shows that the identity is
  // refused before the handler runs.
  KVR_CONTEXT admin = connection(u"CN=alice.OU=PKI.O=ACME", "alice-pw", true);
  ASSERT_EQ(0, kvr::impl::ZQCResolveName(admin, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  ASSERT_EQ(0, kvr::impl::ZQCRemoveEntry(admin));
  Exchange x = pkiRequest(c, kVerb, version(2), 64);
  EXPECT_EQ(x.code, KVR_ERR_NO_ACCESS);
  EXPECT_TRUE(x.reply.empty());
}

TEST(SdkTestControls, ExportedUnderTheirNames) {
  void* sdk = dlopen(VRIQ_BUILD_DIR "/lib/libkvrsdk.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, sdk) << dlerror();
// The .def file holds one KVR_TEST_CONTROL line for each control, and here each line expands to
// one symbol lookup. A control added to that file is checked without a change to this test.
#define KVR_TEST_CONTROL(ret, fn, params, args) EXPECT_NE(nullptr, dlsym(sdk, #fn)) << #fn;
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL
  auto reset = reinterpret_cast<int32_t (*)()>(dlsym(sdk, "KVRTestResetControls"));
  ASSERT_NE(nullptr, reset);
  EXPECT_EQ(0, reset());
  dlclose(sdk);
}

// A code injected for a client function answers in its place as often as asked, then the
// function runs again; a reset drops what is left.
TEST(SdkTestControls, AnInjectedClientCodeAnswersInPlaceOfTheCall) {
  void* sdk = dlopen(VRIQ_BUILD_DIR "/lib/libkvrsdk.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, sdk) << dlerror();
  // dlsym returns an untyped pointer, so the compiler cannot check these signatures. They must be
  // kept in step with the exported functions by hand.
  auto inject = reinterpret_cast<int32_t (*)(const char*, int32_t, uint32_t)>(dlsym(sdk, "KVRTestInjectClientCode"));
  auto reset = reinterpret_cast<int32_t (*)()>(dlsym(sdk, "KVRTestResetControls"));
  auto create = reinterpret_cast<int32_t (*)(uint32_t, KVR_CONTEXT*)>(dlsym(sdk, "ZQCCreateContext"));
  auto free = reinterpret_cast<void (*)(KVR_CONTEXT)>(dlsym(sdk, "ZQCFreeContext"));
  ASSERT_TRUE(inject && reset && create && free);
  // A code of 0 is refused for a client function, unlike KVRTestInjectCode, which accepts 0 for a
  // verb.
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, inject("ZQCCreateContext", 0, 1));
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, inject(nullptr, KVR_ERR_RETRY_702, 1));

  ASSERT_EQ(0, inject("ZQCCreateContext", KVR_ERR_RETRY_702, 2));
  ASSERT_EQ(0, inject("ZQCFreeContext", KVR_ERR_RETRY_702, 0));  // never refused: it answers nothing
  KVR_CONTEXT c = 0;
  EXPECT_EQ(KVR_ERR_RETRY_702, create(1, &c));
  EXPECT_EQ(KVR_ERR_RETRY_702, create(1, &c));
  // Two codes were injected, so the third call is the first to run the real function and to give a
  // context that must be freed.
  ASSERT_EQ(0, create(1, &c));
  free(c);

  ASSERT_EQ(0, inject("ZQCCreateContext", KVR_ERR_RETRY_625, 0));  // until the reset
  // A count of 0 sets no limit, so every call is refused until the reset.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(KVR_ERR_RETRY_625, create(1, &c));
  EXPECT_EQ(0, reset());
  ASSERT_EQ(0, create(1, &c));
  free(c);
  dlclose(sdk);
}

}  // namespace
