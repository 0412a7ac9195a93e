// Key identifiers of a user on the key-generation servers: the enumeration sizes, the
// nickname list from it, and key removal, against the PKI services of the tree.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "engine/calls.h"
#include "engine/vqp_link.h"
#include "services/ca/ca_issuing.h"
#include "services/keys/user_keys.h"
#include "user_fixture.h"
#include "vriq/vriq_codes.h"

namespace user_e2e {
namespace {

// One key "k" for the user, kept by SRV1.
void keepOne(const std::u16string& user) {
  // The key is made on the first call and shared by later ones, as RSA generation is slow. An
  // ASSERT that fails in this helper returns from the helper alone, so the calling test runs on.
  static EVP_PKEY* key = EVP_RSA_gen(2048);
  uint32_t userId = 0, srv1 = 0;
  ASSERT_EQ(kvr::entryOfName(u"." + user, userId), 0);
  ASSERT_EQ(kvr::entryOfName(u".CN=SRV1.OU=Servers.O=ACME", srv1), 0);
  ASSERT_EQ(kvr::services::inCaTransaction(
                [&](kvr::Engine& e) { return kvr::services::keepUserKey(e, userId, srv1, u"k", key); }),
            0);
}

class KeyIdsTest : public UserTest {
 protected:
  // Keys under the identifiers, kept by SRV1 for the partition's key-generation servers.
  void keep(const std::u16string& user, const std::vector<std::u16string>& ids) {
    // One key pair serves the whole list of identifiers, so a thousand of them cost a single
    // generation. It is a separate key from the one in keepOne.
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    uint32_t userId = 0, srv1 = 0;
    ASSERT_EQ(kvr::entryOfName(u"." + user, userId), 0);
    ASSERT_EQ(kvr::entryOfName(u".CN=SRV1.OU=Servers.O=ACME", srv1), 0);
    ASSERT_EQ(kvr::services::inCaTransaction([&](kvr::Engine& e) {
      int32_t rc = 0;
      // The first code other than 0 stops further keys from being stored and becomes the lambda's
      // result.
      for (const auto& id : ids)
        if (rc == 0) rc = kvr::services::keepUserKey(e, userId, srv1, id, key);
      return rc;
    }),
              0);
  }
};

TEST_F(KeyIdsTest, EnumerateSizesAndAUserWithoutKeys) {
  const std::u16string user = newUser();
  // Room for the highest accepted size, 63488 bytes, filled with a pattern that would show a write
  // at the start. The "above" case claims 63490 bytes, two more than there are, so it relies on
  // the size being refused before anything is written.
  std::vector<uint16_t> room(63488 / 2, 0xAAAA);
  struct Case {
    const char* name;
    uint32_t size;
    int32_t rc;
    uint32_t sizeAfter;
  };
  // Sizes are in bytes and both ends of 16384 to 63488 are accepted. A refusal puts the lowest
  // accepted size in the buffer's size field; success for a user without keys puts 0 there.
  const Case cases[] = {
      {"below", 16383, VRIQ_ERR_SIZE_RANGE, 16384},
      {"above", 63490, VRIQ_ERR_SIZE_RANGE, 16384},
      {"lowest", 16384, 0, 0},
      {"highest", 63488, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VRIQ_KEY_BUFFER buffer{c.size, room.data()};
    // Starts at a value that cannot be the answer, so the 0 checked below must have been written
    // by the call.
    uint32_t count = 99;
    EXPECT_EQ(v_->EnumerateKeyIDs(user.c_str(), nullptr, &count, &buffer), c.rc);
    EXPECT_EQ(buffer.size, c.sizeAfter);
    if (c.rc == 0) { EXPECT_EQ(count, 0u); }
    EXPECT_EQ(room[0], 0xAAAA);
    // The connection to the key server is closed again after a refusal as well as after success.
    EXPECT_EQ(v_->mCaConn, -1);
  }
}

TEST_F(KeyIdsTest, NicknamesInKeyOrderAndRemoval) {
  const std::u16string user = newUser();
  keep(user, {u"a", u"b", u"c"});
  ASSERT_EQ(v_->ReadAllNickNames(user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfNickNames(), 3u);
  EXPECT_EQ(std::u16string(v_->NickName(0)), u"a");
  EXPECT_EQ(std::u16string(v_->NickName(1)), u"b");
  EXPECT_EQ(std::u16string(v_->NickName(2)), u"c");
  EXPECT_EQ(v_->NickName(3), nullptr);

  // Remove Key with the case of another spelling, and a too long identifier.
  std::vector<uint8_t> raw(4 + 8194);
  // The raw bytes hold the 4-byte size field and 8194 bytes of identifier, enough for the
  // oversized request below to be backed by real memory.
  auto* id = reinterpret_cast<VRIQ_KEY_ID*>(raw.data());
  // The size counts bytes and includes the terminator: "B" and its zero are two units, so 4.
  id->size = 4;
  id->identifier[0] = u'B';
  id->identifier[1] = 0;
  EXPECT_EQ(v_->RemoveKey(user.c_str(), id), 0);
  id->size = 8194;
  EXPECT_EQ(v_->RemoveKey(user.c_str(), id), VRIQ_ERR_SIZE_RANGE);
  ASSERT_EQ(v_->ReadAllNickNames(user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfNickNames(), 2u);
  // With "b" gone, "c" moves up from index 2 to index 1.
  EXPECT_EQ(std::u16string(v_->NickName(1)), u"c");
}

// 1,000 identifiers of 19 units: 40,000 bytes, more than the first 32 KiB.
TEST_F(KeyIdsTest, AKeyListOver32KiBTakesTheSecondCall) {
  const std::u16string user = newUser();
  std::vector<std::u16string> ids;
  for (int i = 0; i < 1000; ++i) {
    std::u16string id = u"key-identifier-";
    // Counting from 1000 gives four digits throughout, so the identifiers have equal length and
    // their text order is their number order. With its terminator an identifier takes 20 units, or
    // 40 bytes.
    const std::string n = std::to_string(1000 + i);
    for (char ch : n) id.push_back(char16_t(ch));
    ids.push_back(id);
  }
  keep(user, ids);
  // 32768 lies within the accepted range, so the call fails for lack of room and not for a bad
  // size, and reports the 40000 bytes it needs.
  std::vector<uint16_t> room(32768 / 2);
  VRIQ_KEY_BUFFER buffer{32768, room.data()};
  uint32_t count = 0;
  EXPECT_EQ(v_->EnumerateKeyIDs(user.c_str(), nullptr, &count, &buffer), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer.size, 40000u);
  ASSERT_EQ(v_->ReadAllNickNames(user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfNickNames(), 1000u);
  EXPECT_EQ(std::u16string(v_->NickName(999)), ids[999]);
}


// Tests that change how the key servers present themselves. setVersion notes a server after
// changing it, and TearDown goes through those notes, so a test that ends early is still undone.
class KeyServerTest : public UserTest {
 protected:
  void TearDown() override {
    // When the client has no test controls the tests skip before changing anything, so the list is
    // empty and the null function is not called.
    for (uint32_t s : changed_) c_.KVRTestSetPkiConfig(s, nullptr);
    if (c_.KVRTestResetControls != nullptr) c_.KVRTestResetControls();
    UserTest::TearDown();
  }
  static uint32_t serverId(const char16_t* dn) {
    uint32_t id = 0;
    EXPECT_EQ(kvr::entryOfName(dn, id), 0);
    return id;
  }
  void setVersion(uint32_t server, uint32_t version) {
    // The present configuration is read first so that the version is the one field that changes.
    KVR_PkiConfig config{};
    ASSERT_EQ(c_.KVRTestGetPkiConfig(server, &config), 0);
    config.version = version;
    ASSERT_EQ(c_.KVRTestSetPkiConfig(server, &config), 0);
    changed_.push_back(server);
  }
  std::u16string caServer() {
    // 257 units are the 514 bytes given as the size below. The CA connection must still be open,
    // so tests call this before CloseCaConn.
    char16_t name[257] = {};
    EXPECT_EQ(ZQCGetServerName(static_cast<KVR_CONTEXT>(v_->mCaConn), name, 514, nullptr, 0), 0);
    return name;
  }
  vriqtest::Controls c_;
  std::vector<uint32_t> changed_;
};

TEST_F(KeyServerTest, TheNextKeyServerWhenOneIsTooOldAndNoneWhenAllAre) {
  if (c_.KVRTestSetPkiConfig == nullptr) GTEST_SKIP() << "client without test controls";
  const std::u16string user = newUser();
  const uint32_t srv1 = serverId(u".CN=SRV1.OU=Servers.O=ACME"), srv2 = serverId(u".CN=SRV2.OU=Servers.O=ACME");
  // One below 0x20000, the version accepted at the end of this test, so SRV1 is passed over in
  // favour of SRV2.
  setVersion(srv1, 0x1FFFF);
  ASSERT_EQ(v_->FindCaConnForUser(user.c_str(), false), 0);
  EXPECT_EQ(caServer(), u"CN=SRV2.OU=Servers.O=ACME.T=ACME");
  v_->CloseCaConn();
  setVersion(srv2, 0x10000);
  EXPECT_EQ(v_->FindCaConnForUser(user.c_str(), false), VRIQ_ERR_NO_KEY_SERVER);
  EXPECT_EQ(v_->mCaConn, -1);
  // SRV2 is still too old here, which leaves SRV1 as the one that can be chosen.
  setVersion(srv1, 0x20000);
  ASSERT_EQ(v_->FindCaConnForUser(user.c_str(), true), 0);
  EXPECT_EQ(caServer(), u"CN=SRV1.OU=Servers.O=ACME.T=ACME");
  v_->CloseCaConn();
}

// SRV1's cheapest address costs 10; an address of SRV2 at cost 1 puts SRV2 first.
TEST_F(KeyServerTest, TheCheapestKeyServerFirst) {
  if (c_.KVRTestSetPkiConfig == nullptr) GTEST_SKIP() << "client without test controls";
  const std::u16string user = newUser();
  ASSERT_EQ(vriqtest::Directory::instance().tree().addServerAddress("CN=SRV2.OU=Servers.O=ACME", "10.1.2.99", 524,
                                                                     1, {}),
            0);
  ASSERT_EQ(v_->FindCaConnForUser(user.c_str(), false), 0);
  EXPECT_EQ(caServer(), u"CN=SRV2.OU=Servers.O=ACME.T=ACME");
  v_->CloseCaConn();
}

TEST_F(KeyServerTest, APartitionWithoutKeyServersAndAShortEnumerateReply) {
  if (c_.KVRTestSetPkiConfig == nullptr) GTEST_SKIP() << "client without test controls";
  // No key server at all gives a different code from servers that are all too old, which is
  // VRIQ_ERR_NO_KEY_SERVER.
  EXPECT_EQ(v_->FindCaConnForUser(vriqtest::kReadOnlyUser, false), KVR_ERR_VALUE_NOT_FOUND);
  EXPECT_EQ(v_->mCaConn, -1);

  // The reply announces a list of 4 bytes and brings 2 of them.
  const std::u16string user = newUser();
  // The key "k" makes the list 4 bytes long: one letter and its terminator. The cut at 18 bytes
  // leaves 2 of them, and is set on both servers because either may be asked.
  keepOne(user);
  for (const char16_t* s : {u".CN=SRV1.OU=Servers.O=ACME", u".CN=SRV2.OU=Servers.O=ACME"})
    ASSERT_EQ(c_.KVRTestInjectTruncatedReply(serverId(s), 12, 18, 1), 0);
  std::vector<uint16_t> room(16384 / 2);
  // The lowest accepted size, so the error comes from the short reply and not from the size check.
  VRIQ_KEY_BUFFER buffer{16384, room.data()};
  uint32_t count = 0;
  EXPECT_EQ(v_->EnumerateKeyIDs(user.c_str(), nullptr, &count, &buffer), VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace
}  // namespace user_e2e
