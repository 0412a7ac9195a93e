// The directory side of the PRX service object and of the rights a key generation server
// gets: what is written, that a second run succeeds, and that a grant already there does
// not hide the others.

#include <gtest/gtest.h>

#include <algorithm>

#include "ca_fixture.h"
#include "core/binding/zqc_slots.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {
namespace {

TEST_F(CaTest, PRXServiceObjectMadeOnceAndCompletedEveryTime) {
  const char16_t object[] = u"PRX Service - SRV2.OU=Servers.O=ACME";
  ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV2", u"OU=Servers.O=ACME"), 0);
  const std::u16string tookCreation(v_->mDirectoryServerName);
  EXPECT_FALSE(tookCreation.empty());
  EXPECT_NE(v_->mDefaultDSReplicaServerDN[0], 0);
  EXPECT_EQ(names(object, u"Object Class"), std::vector<std::u16string>{u"PRX:Service"});
  const auto hosts = names(object, u"Host Server");
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_NE(hosts[0].find(u"CN=SRV2.OU=Servers.O=ACME"), std::u16string::npos);
  const auto rights = acls(object);
  EXPECT_TRUE(std::any_of(rights.begin(), rights.end(), [](const std::string& a) {
    return a.rfind("16 [Entry Rights] ", 0) == 0 && a.find("CN=SRV2.OU=Servers.O=ACME") != std::string::npos;
  })) << ::testing::PrintToString(rights);
  EXPECT_TRUE(std::any_of(rights.begin(), rights.end(), [](const std::string& a) {
    return a.rfind("2 [All Attributes Rights] ", 0) == 0 && a.find("PRX Service - SRV2") != std::string::npos;
  })) << ::testing::PrintToString(rights);
  const auto pointer = names(vriqtest::kSrv2, u"PRX:Service DN");
  ASSERT_EQ(pointer.size(), 1u);
  EXPECT_NE(pointer[0].find(u"PRX Service - SRV2"), std::u16string::npos);

  // Again on the complete setup: 0, nothing created, the values not doubled.
  v_->mDirectoryServerName[0] = u'#';
  v_->mDirectoryServerName[1] = 0;
  EXPECT_EQ(v_->CreatePRXServiceObject(u"SRV2", u"OU=Servers.O=ACME"), 0);
  EXPECT_EQ(std::u16string(v_->mDirectoryServerName), u"#");
  EXPECT_EQ(acls(object).size(), rights.size());
}

TEST_F(CaTest, PRXServiceObjectArgumentsAndNames) {
  EXPECT_EQ(v_->CreatePRXServiceObject(nullptr, u"OU=Servers.O=ACME"), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->CreatePRXServiceObject(u"SRV2", nullptr), VRIQ_ERR_BAD_PARAMETER);
  const std::u16string tooLong(250, u'x');
  EXPECT_EQ(v_->CreatePRXServiceObject(tooLong.c_str(), u"OU=Servers.O=ACME"), VRIQ_ERR_BUFFER_TOO_SMALL);
}

// A PRX service object that holds the server's grant already: the store refuses the three
// changes together for that one, so each is sent alone and the object's own grant and its
// "Host Server" are there afterwards.
TEST_F(CaTest, PRXServiceObjectCompletedWhenOneGrantIsThere) {
  kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
  ASSERT_EQ(t.addContainer("O=ACME", "Prx"), 0);
  ASSERT_EQ(t.addServer("OU=Prx.O=ACME", "PX1"), 0);
  ASSERT_EQ(t.addEntry("OU=Prx.O=ACME", "CN=PRX Service - PX1", "PRX:Service"), 0);
  ASSERT_EQ(t.grant("CN=PRX Service - PX1.OU=Prx.O=ACME", "[Entry Rights]", "CN=PX1.OU=Prx.O=ACME", 16), 0);
  const char16_t object[] = u"PRX Service - PX1.OU=Prx.O=ACME";
  const size_t before = acls(object).size();
  ASSERT_EQ(v_->CreatePRXServiceObject(u"PX1", u"OU=Prx.O=ACME"), 0);
  const auto rights = acls(object);
  EXPECT_EQ(rights.size(), before + 1);
  EXPECT_TRUE(std::any_of(rights.begin(), rights.end(), [](const std::string& a) {
    return a.rfind("2 [All Attributes Rights] ", 0) == 0 && a.find("PRX Service - PX1") != std::string::npos;
  })) << ::testing::PrintToString(rights);
  const auto hosts = names(object, u"Host Server");
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_NE(hosts[0].find(u"CN=PX1.OU=Prx.O=ACME"), std::u16string::npos);
  const auto pointer = names(u"CN=PX1.OU=Prx.O=ACME", u"PRX:Service DN");
  ASSERT_EQ(pointer.size(), 1u);
  EXPECT_NE(pointer[0].find(u"PRX Service - PX1"), std::u16string::npos);
}

// One of the two grants exists already: the store refuses the pair with -614, and each is
// then sent alone, so the other is there afterwards.
TEST_F(CaTest, RightsForServerGrantsBothWhenOneIsThere) {
  kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
  ASSERT_EQ(t.addContainer("O=ACME", "Keys"), 0);
  ASSERT_EQ(t.addServer("OU=Keys.O=ACME", "KG1"), 0);
  ASSERT_EQ(t.grant("OU=Keys.O=ACME", "[Entry Rights]", "CN=KG1.OU=Keys.O=ACME", 16), 0);
  char16_t answered[256] = {};
  ASSERT_EQ(v_->SetRightsForServer(u"CN=KG1.OU=Keys.O=ACME", 256, answered), 0);
  EXPECT_NE(answered[0], 0);
  EXPECT_EQ(std::u16string(v_->mDefaultDSReplicaServerDN), std::u16string(answered));
  const auto rights = acls(u"OU=Keys.O=ACME");
  EXPECT_TRUE(std::any_of(rights.begin(), rights.end(), [](const std::string& a) {
    return a.rfind("32 [All Attributes Rights] ", 0) == 0 && a.find("CN=KG1.OU=Keys.O=ACME") != std::string::npos;
  })) << ::testing::PrintToString(rights);
  // Both there: still 0.
  EXPECT_EQ(v_->SetRightsForServer(u"CN=KG1.OU=Keys.O=ACME", 256, answered), 0);
  EXPECT_EQ(v_->SetRightsForServer(nullptr, 256, answered), VRIQ_ERR_BAD_PARAMETER);
}

// The container cannot be resolved for another reason than being missing: nothing is made
// below whatever entry the context had current.
namespace refused {
using Resolve = int32_t (*)(KVR_CONTEXT, uint32_t, const KVR_UNIT*);
Resolve original = nullptr;
int32_t resolve(KVR_CONTEXT c, uint32_t flags, const KVR_UNIT* name) {
  if (std::u16string(name) == u"OU=Refused.O=ACME") return KVR_ERR_NO_ACCESS;
  return original(c, flags, name);
}
}  // namespace refused

TEST_F(CaTest, CreateCAObjectReturnsAResolveRefusal) {
  ASSERT_EQ(ZQCResolveName(static_cast<KVR_CONTEXT>(v_->mContext), 0x44, u"O=ACME"), 0);  // current entry
  vriqtest::SlotOverride spy(vriq::binding::kList_ZQCResolveName, reinterpret_cast<void*>(&refused::resolve));
  refused::original = reinterpret_cast<refused::Resolve>(spy.original());
  EXPECT_EQ(v_->CreateCAObject(u"CN=Stray", u"OU=Refused.O=ACME", vriqtest::kSrv1, u"CN=Security"), KVR_ERR_NO_ACCESS);
  EXPECT_EQ(v_->ObjectExists(u"CN=Stray.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
}

}  // namespace
}  // namespace ca_e2e
