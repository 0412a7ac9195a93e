// The VQP layer inside the real engine: a provisioned server answers over a connection made
// with the client functions, and libkvrsdk.so exports the test controls.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "admin/tree_fixture.h"
#include "kvr/kvr_test_controls.h"
#include "test_client.h"
#include "vqp/extensions.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

namespace {

class EngineVqpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = std::make_unique<kvr::TreeFixture>(":memory:");
    ASSERT_EQ(0, tree_->status());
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
    if (conn_ != KVR_NO_CONTEXT) kvr::impl::ZQCFreeContext(conn_);
    kvr::impl::KVRTestResetControls();
  }

  std::unique_ptr<kvr::TreeFixture> tree_;
  KVR_CONTEXT conn_ = KVR_NO_CONTEXT;
  uint32_t serverId_ = 0;
};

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
  std::vector<uint8_t> expected = {0, 0, 0, 0, 2, 0, 4, 0, 10, 1, 2, 3, 1, 0};
  for (uint8_t b : name("srv1.acme.test")) expected.push_back(b);
  for (uint8_t b : std::vector<uint8_t>{4, 0, 10, 1, 2, 4, 2, 0}) expected.push_back(b);
  for (uint8_t b : name("b.acme")) expected.push_back(b);
  for (uint8_t b : name("alt")) expected.push_back(b);
  EXPECT_EQ(x.reply, expected);
}

TEST_F(EngineVqpTest, PingReadsTheConfigurationFromTheStore) {
  KVR_PkiConfig c;
  ASSERT_EQ(0, kvr::impl::KVRTestGetPkiConfig(serverId_, &c));
  c.version = 0x10005;
  ASSERT_EQ(0, kvr::impl::KVRTestSetPkiConfig(serverId_, &c));
  uint8_t request[9] = {1, 0, 0, 0, 0, 2, 0, 0, 0};
  uint8_t reply[512];
  uint32_t length = 0;
  ASSERT_EQ(0, kvr::impl::ZQCVQPRequest(conn_, 93, 9, request, 512, &length, reply));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), (std::vector<uint8_t>{5, 0, 1, 0}));
}

std::vector<uint32_t> closedConnections;
void noteClosed(uint32_t connection) { closedConnections.push_back(connection); }
int32_t noRequest(const kvr::vqp::ExtensionCall&, std::vector<uint8_t>&) { return 0; }

TEST_F(EngineVqpTest, FreeingAContextClosesItsConnectionForTheVqpLayer) {
  uint32_t id = 0;
  kvr::vqp::ExtensionDefinition d{"Test_Close", {1, 0, 0}, &noRequest, &noteClosed};
  ASSERT_EQ(0, kvr::vqp::registerExtension(d, id));
  closedConnections.clear();
  KVR_CONTEXT gone = conn_;
  kvr::impl::ZQCFreeContext(conn_);
  conn_ = KVR_NO_CONTEXT;
  kvr::vqp::unregisterExtension(id);
  EXPECT_NE(std::find(closedConnections.begin(), closedConnections.end(), gone), closedConnections.end());
}

TEST(SdkTestControls, ExportedUnderTheirNames) {
  void* sdk = dlopen(VRIQ_BUILD_DIR "/lib/libkvrsdk.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, sdk) << dlerror();
#define KVR_TEST_CONTROL(ret, fn, params, args) EXPECT_NE(nullptr, dlsym(sdk, #fn)) << #fn;
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL
  auto reset = reinterpret_cast<int32_t (*)()>(dlsym(sdk, "KVRTestResetControls"));
  ASSERT_NE(nullptr, reset);
  EXPECT_EQ(0, reset());
  dlclose(sdk);
}

}  // namespace
