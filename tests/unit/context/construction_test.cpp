/*
 * Constructs VRIQ objects against the FakeClient function table and checks which state each
 * outcome leaves behind and which contexts are given back. The ContextTest fixture installs the
 * fake before each test; a test then adjusts its return codes and builds a VRIQ. The list
 * FakeClient::freed shows whether the constructor or the destructor released a context.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "core/context/vriq.h"
#include "fake_client.h"

namespace {

// The fixture has already installed the fake, so the test takes it away again before constructing.
TEST_F(ContextTest, UnboundClientFailsConstructionWith663) {
  FakeClient::reset();  // nothing bound
  {
    VRIQ v;
    EXPECT_EQ(v.GetCcode(), KVR_ERR_CLIENT_NOT_BOUND);
    EXPECT_EQ(v.mContext, -1);
    EXPECT_EQ(v.mContextReady, 0u);
  }
  EXPECT_TRUE(FakeClient::freed.empty());
}

// ready also serves as the number of contexts the destructor must free: a ready object gives back
// one, a failed one none.
TEST_F(ContextTest, ConstructionSteps) {
  struct Case {
    const char* name;
    int32_t createRc;
    int32_t flagsRc;
    int32_t ccode;
    uint32_t ready;
    size_t freedByConstructor;
  } cases[] = {
      {"ready", 0, 0, 0, 1, 0},
      {"create fails", -601, 0, -601, 0, 0},
      {"flags fail: the new context is freed", 0, -672, -672, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClient::install();
    FakeClient::createRc = c.createRc;
    FakeClient::flagsRc = c.flagsRc;
    auto v = std::make_unique<VRIQ>();
    EXPECT_EQ(v->GetCcode(), c.ccode);
    EXPECT_EQ(v->mContextReady, c.ready);
    // 17 is FakeClient::nextContext, and -1 means that no context is held.
    EXPECT_EQ(v->mContext, c.ready ? 17 : -1);
    EXPECT_EQ(v->mModuleID, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(FakeClient::initIds, std::vector<uint32_t>{v->mModuleID});
    EXPECT_EQ(FakeClient::freed.size(), c.freedByConstructor);
    // Flags are set only on a context that exists, so this is skipped when creation itself failed.
    if (c.createRc == 0) { EXPECT_EQ(FakeClient::flagsSet, std::vector<uint32_t>{4}); }
    v.reset();
    // The destructor frees the context only when construction left one.
    EXPECT_EQ(FakeClient::freed.size(), c.freedByConstructor + c.ready);
    if (!FakeClient::freed.empty()) { EXPECT_EQ(FakeClient::freed.back(), 17u); }
  }
}

// inMobin has to be set after the fixture's install(), because the reset inside it puts the value
// back to 0.
TEST_F(ContextTest, HostModeDoesNotCallZQSInit) {
  inMobin = 1;
  VRIQ v;
  EXPECT_EQ(v.GetCcode(), 0);
  EXPECT_TRUE(FakeClient::initIds.empty());
}

// Both connection numbers are planted by hand; only context 17 may turn up in the freed list.
TEST_F(ContextTest, ConnectionsAreNotReleasedByTheDestructor) {
  {
    VRIQ v;
    v.mServerConn = 31;
    v.mCaConn = 32;
  }
  EXPECT_EQ(FakeClient::freed, std::vector<KVR_CONTEXT>{17});
}

TEST_F(ContextTest, FreshObjectValues) {
  VRIQ v;
  EXPECT_EQ(v.RootCertIndex(), 0xFFFFFFFFu);
  EXPECT_EQ(v.PathLength(), 0u);
  EXPECT_EQ(v.WrappingStrength(), 0u);
  EXPECT_EQ(v.mPKCS12Context, -1);
  EXPECT_EQ(v.mServerConn, -1);
  EXPECT_EQ(v.mCaConn, -1);
  EXPECT_EQ(v.mTreeName[0], 0);
  EXPECT_EQ(v.CSR(), nullptr);
  EXPECT_EQ(v.ChainCert(0), nullptr);
}

}  // namespace
