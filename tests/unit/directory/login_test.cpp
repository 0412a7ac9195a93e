#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/provision.h"
#include "tree.h"

namespace kvr::test {
namespace {

class Login : public TreeTest {};

TEST_F(Login, RightAndWrongPasswords) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  char16_t name[257] = {};
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, "wrong"));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, kBobPassword.c_str()));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, ""));
  ASSERT_EQ(0, impl::ZQCLogin(c, kAlicePassword.c_str()));
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(u"CN=alice.OU=PKI.O=ACME.T=ACME", std::u16string(name));

  KVR_CONTEXT d = KVR_NO_CONTEXT;
  ASSERT_EQ(0, impl::ZQCDuplicateContext(c, &d));
  contexts_.push_back(d);
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(d, name));
  EXPECT_EQ(u"CN=alice.OU=PKI.O=ACME.T=ACME", std::u16string(name));

  ASSERT_EQ(0, impl::ZQCLogout(c));
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCGetContextIdentityName(c, name));
  // An entry without a password cannot log in.
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, "anything"));
}

TEST_F(Login, AsTheLocalServerAndTreeName) {
  KVR_CONTEXT c = newContext();
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQSLoginAsServer(c));  // a store in memory has no credential
  provision::trustCallersAsServer(true);  // as the host loader does
  int32_t rc = impl::ZQSLoginAsServer(c);
  provision::trustCallersAsServer(false);
  ASSERT_EQ(0, rc);
  char16_t name[257] = {};
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(u"CN=SRV1.O=ACME.T=ACME", std::u16string(name));
  char16_t tree[256] = {};
  ASSERT_EQ(0, impl::ZQCGetContextCompatInfo(c, tree, 0));
  EXPECT_EQ(u"ACME", std::u16string(tree));
}

class ServerLogin : public TreeTest {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kvr-server-login-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    build(dir_ + "/tree.db");
  }
  void TearDown() override {
    unsetenv("KVR_SERVER_KEY_FILE");
    TreeTest::TearDown();
    tree_.reset();
    provision::openStore(":memory:");
    std::filesystem::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir_;
};

TEST_F(ServerLogin, AStandAloneClientPresentsTheStoresKeyFile) {
  KVR_CONTEXT c = newContext();
  // The first presentation makes the store's key file if there is none yet.
  setenv("KVR_SERVER_KEY_FILE", (dir_ + "/absent").c_str(), 1);
  ASSERT_EQ(KVR_ERR_NO_ACCESS, impl::ZQSLoginAsServer(c));
  std::ifstream in(dir_ + "/tree.db.kek", std::ios::binary);
  const std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(32u, key.size());
  std::string wrong = key;
  wrong[5] ^= 1;
  struct Case {
    const char* name;
    const char* presented;  // nullptr: nothing in the environment
    int32_t rc;
  };
  const std::string longer = write("longer", key + "x"), shorter = write("shorter", key.substr(0, 31)),
                    other = write("other", wrong), copy = write("copy", key);
  const std::string store = dir_ + "/tree.db.kek";
  const Case cases[] = {
      {"no credential", nullptr, KVR_ERR_NO_ACCESS},
      {"another key", other.c_str(), KVR_ERR_NO_ACCESS},
      {"the key with a byte more", longer.c_str(), KVR_ERR_NO_ACCESS},
      {"the key cut short", shorter.c_str(), KVR_ERR_NO_ACCESS},
      {"the store itself", (dir_ + "/tree.db").c_str(), KVR_ERR_NO_ACCESS},
      {"a copy of the key", copy.c_str(), 0},
      {"the store's key file", store.c_str(), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KVR_CONTEXT fresh = newContext();
    if (k.presented)
      setenv("KVR_SERVER_KEY_FILE", k.presented, 1);
    else
      unsetenv("KVR_SERVER_KEY_FILE");
    EXPECT_EQ(k.rc, impl::ZQSLoginAsServer(fresh));
    char16_t name[257] = {};
    EXPECT_EQ(k.rc ? KVR_ERR_NO_ACCESS : 0, impl::ZQCGetContextIdentityName(fresh, name));
  }
}

TEST_F(Login, FreedContextIsUnknown) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(0, impl::ZQCCreateContext(1, &c));
  impl::ZQCFreeContext(c);
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  impl::ZQCFreeContext(KVR_NO_CONTEXT);
}

}  // namespace
}  // namespace kvr::test
