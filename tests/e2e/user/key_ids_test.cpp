// Key identifiers of a user on the key-generation servers: the enumeration sizes, the
// nickname list from it, and key removal, against the PKI services of the tree.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "engine/calls.h"
#include "engine/vqp_link.h"
#include "services/ca_issuing.h"
#include "services/user_keys.h"
#include "user_fixture.h"
#include "vriq/vriq_codes.h"

namespace user_e2e {
namespace {

class KeyIdsTest : public UserTest {
 protected:
  // Keys under the identifiers, kept by SRV1 for the partition's key-generation servers.
  void keep(const std::u16string& user, const std::vector<std::u16string>& ids) {
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    uint32_t userId = 0, srv1 = 0;
    ASSERT_EQ(kvr::entryOfName(u"." + user, userId), 0);
    ASSERT_EQ(kvr::entryOfName(u".CN=SRV1.OU=Servers.O=ACME", srv1), 0);
    ASSERT_EQ(kvr::services::inCaTransaction([&](kvr::Engine& e) {
      int32_t rc = 0;
      for (const auto& id : ids)
        if (rc == 0) rc = kvr::services::keepUserKey(e, userId, srv1, id, key);
      return rc;
    }),
              0);
  }
};

TEST_F(KeyIdsTest, EnumerateSizesAndAUserWithoutKeys) {
  const std::u16string user = newUser();
  std::vector<uint16_t> room(63488 / 2, 0xAAAA);
  struct Case {
    const char* name;
    uint32_t size;
    int32_t rc;
    uint32_t sizeAfter;
  };
  const Case cases[] = {
      {"below", 16383, VRIQ_ERR_SIZE_RANGE, 16384},
      {"above", 63490, VRIQ_ERR_SIZE_RANGE, 16384},
      {"lowest", 16384, 0, 0},
      {"highest", 63488, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VRIQ_KEY_BUFFER buffer{c.size, room.data()};
    uint32_t count = 99;
    EXPECT_EQ(v_->EnumerateKeyIDs(user.c_str(), nullptr, &count, &buffer), c.rc);
    EXPECT_EQ(buffer.size, c.sizeAfter);
    if (c.rc == 0) EXPECT_EQ(count, 0u);
    EXPECT_EQ(room[0], 0xAAAA);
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
  auto* id = reinterpret_cast<VRIQ_KEY_ID*>(raw.data());
  id->size = 4;
  id->identifier[0] = u'B';
  id->identifier[1] = 0;
  EXPECT_EQ(v_->RemoveKey(user.c_str(), id), 0);
  id->size = 8194;
  EXPECT_EQ(v_->RemoveKey(user.c_str(), id), VRIQ_ERR_SIZE_RANGE);
  ASSERT_EQ(v_->ReadAllNickNames(user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfNickNames(), 2u);
  EXPECT_EQ(std::u16string(v_->NickName(1)), u"c");
}

// 1,000 identifiers of 19 units: 40,000 bytes, more than the first 32 KiB.
TEST_F(KeyIdsTest, AKeyListOver32KiBTakesTheSecondCall) {
  const std::u16string user = newUser();
  std::vector<std::u16string> ids;
  for (int i = 0; i < 1000; ++i) {
    std::u16string id = u"key-identifier-";
    const std::string n = std::to_string(1000 + i);
    for (char ch : n) id.push_back(char16_t(ch));
    ids.push_back(id);
  }
  keep(user, ids);
  std::vector<uint16_t> room(32768 / 2);
  VRIQ_KEY_BUFFER buffer{32768, room.data()};
  uint32_t count = 0;
  EXPECT_EQ(v_->EnumerateKeyIDs(user.c_str(), nullptr, &count, &buffer), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer.size, 40000u);
  ASSERT_EQ(v_->ReadAllNickNames(user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfNickNames(), 1000u);
  EXPECT_EQ(std::u16string(v_->NickName(999)), ids[999]);
}

}  // namespace
}  // namespace user_e2e
