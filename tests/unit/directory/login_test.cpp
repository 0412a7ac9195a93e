/*
 * Tests logins by password and as the server, through the engine's client calls and by reading the
 * stored hashes straight from the database. A context carries the identity: a name is resolved
 * into it, a login attaches the identity, a duplicate inherits it and a logout removes it. The
 * password tests derive hashes again with libcrypto to compare them with the stored ones. The
 * stand-alone server test presents key files through an environment variable, which its fixture
 * clears afterwards.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <set>
#include <vector>

#include "engine/provision.h"
#include "engine/vqp_link.h"
#include "tree.h"

namespace kvr::test {
namespace {

class Login : public TreeTest {};

struct StoredHash {
  std::vector<uint8_t> salt, hash;
  int64_t iterations = 0;
};

// An entry without a row in secrets gives empty vectors and a count of 0, which the callers'
// checks on size, count or content then catch.
StoredHash storedHash(uint32_t entry) {
  // Stays in scope until the statement is finalized, since the statement runs on the lease's
  // connection.
  StoreLease lease = leaseStore();
  StoredHash h;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(lease.db, "SELECT salt, hash, iterations FROM secrets WHERE entry = ?1", -1, &st, nullptr);
  sqlite3_bind_int64(st, 1, entry);
  if (sqlite3_step(st) == SQLITE_ROW) {
    auto bytes = [&](int col) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, col));
      // The pointer from SQLite is valid only until the next step or finalize, so the bytes are
      // copied out here.
      return std::vector<uint8_t>(p, p + sqlite3_column_bytes(st, col));
    };
    h.salt = bytes(0);
    h.hash = bytes(1);
    h.iterations = sqlite3_column_int64(st, 2);
  }
  sqlite3_finalize(st);
  return h;
}

// What libcrypto derives from the password with the stored salt and count.
std::vector<uint8_t> pbkdf2(const std::string& password, const StoredHash& h) {
  // The derived key is 32 bytes long, and the stored hash must have that length as well for the
  // vectors to compare equal.
  std::vector<uint8_t> out(32);
  EXPECT_EQ(1, PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), h.salt.data(), int(h.salt.size()),
                                 int(h.iterations), EVP_sha256(), int(out.size()), out.data()));
  return out;
}

TEST_F(Login, EveryPasswordHasASaltOfItsOwn) {
  ASSERT_EQ(0, tree_->addUser("OU=PKI.O=ACME", "carol", "the same password"));
  ASSERT_EQ(0, tree_->addUser("OU=PKI.O=ACME", "dave", "the same password"));
  // Sets drop duplicates, so four users give a size of 4 only if no salt and no hash occurs twice.
  std::set<std::vector<uint8_t>> salts, hashes;
  for (const char* user : {"CN=alice.OU=PKI.O=ACME", "CN=bob.OU=PKI.O=ACME", "CN=carol.OU=PKI.O=ACME",
                           "CN=dave.OU=PKI.O=ACME"}) {
    SCOPED_TRACE(user);
    StoredHash h = storedHash(tree_->entryId(user));
    ASSERT_EQ(16u, h.salt.size());
    // Sixteen zero bytes would pass the length check, so a salt that was never filled needs a
    // check of its own.
    EXPECT_NE(std::vector<uint8_t>(16, 0), h.salt);
    salts.insert(h.salt);
    hashes.insert(h.hash);
  }
  EXPECT_EQ(4u, salts.size());
  EXPECT_EQ(4u, hashes.size());  // carol's and dave's differ although their passwords do not
  StoredHash carol = storedHash(tree_->entryId("CN=carol.OU=PKI.O=ACME"));
  EXPECT_EQ(pbkdf2("the same password", carol), carol.hash);
}

TEST_F(Login, NewHashesTake600000IterationsAndOldOnesAreRehashedAtLogin) {
  const uint32_t alice = tree_->entryId("CN=alice.OU=PKI.O=ACME");
  const StoredHash old = storedHash(alice);
  ASSERT_EQ(int64_t{TreeFixture::kTestPasswordIterations}, old.iterations);
  tree_->setPasswordIterations(0);  // the engine's own count from here on
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, "wrong"));
  EXPECT_EQ(old.hash, storedHash(alice).hash);  // a failed login changes nothing
  // Only a successful login gives the engine a password it knows to be right, so this is where the
  // old hash can be replaced: same password, new salt, 600000 iterations.
  ASSERT_EQ(0, impl::ZQCLogin(c, kAlicePassword.c_str()));
  const StoredHash now = storedHash(alice);
  EXPECT_EQ(600000, now.iterations);
  EXPECT_NE(old.salt, now.salt);
  EXPECT_EQ(pbkdf2(kAlicePassword, now), now.hash);
  ASSERT_EQ(0, impl::ZQCLogin(c, kAlicePassword.c_str()));  // and the new hash logs in
  ASSERT_EQ(0, tree_->setPassword("CN=bob.OU=PKI.O=ACME", "bob's new one"));
  EXPECT_EQ(600000, storedHash(tree_->entryId("CN=bob.OU=PKI.O=ACME")).iterations);
  tree_->setPasswordIterations(TreeFixture::kTestPasswordIterations);
}

TEST_F(Login, RightAndWrongPasswords) {
  KVR_CONTEXT c = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  char16_t name[257] = {};
  // The context already names alice, but a resolved name is not an identity, so the question is
  // refused until a login succeeds.
  EXPECT_EQ(KVR_ERR_NO_ACCESS, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, "wrong"));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, kBobPassword.c_str()));
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, ""));
  ASSERT_EQ(0, impl::ZQCLogin(c, kAlicePassword.c_str()));
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(u"CN=alice.OU=PKI.O=ACME.T=ACME", std::u16string(name));

  KVR_CONTEXT d = KVR_NO_CONTEXT;
  // The duplicate answers with alice's name without a login of its own.
  ASSERT_EQ(0, impl::ZQCDuplicateContext(c, &d));
  contexts_.push_back(d);
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(d, name));
  EXPECT_EQ(u"CN=alice.OU=PKI.O=ACME.T=ACME", std::u16string(name));

  // Logout takes the identity but not the context, which can still resolve another name below.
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
  // Taken back before the result is asserted, because a failing ASSERT_EQ leaves the test at once
  // and the trust would stay on for later tests.
  provision::trustCallersAsServer(false);
  ASSERT_EQ(0, rc);
  char16_t name[257] = {};
  ASSERT_EQ(0, impl::ZQCGetContextIdentityName(c, name));
  EXPECT_EQ(u"CN=SRV1.O=ACME.T=ACME", std::u16string(name));
  char16_t tree[256] = {};
  ASSERT_EQ(0, impl::ZQCGetContextCompatInfo(c, tree, 0));
  EXPECT_EQ(u"ACME", std::u16string(tree));
}

// Works on a store in a file, as the key file lies beside it. The environment belongs to the whole
// process, so the variable is cleared after each test to keep it from reaching later logins.
class ServerLogin : public FileTreeTest {
 protected:
  void TearDown() override {
    unsetenv("KVR_SERVER_KEY_FILE");
    FileTreeTest::TearDown();
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(ServerLogin, AStandAloneClientPresentsTheStoresKeyFile) {
  KVR_CONTEXT c = newContext();
  // The first presentation makes the store's key file if there is none yet.
  setenv("KVR_SERVER_KEY_FILE", (dir_ + "/absent").c_str(), 1);
  // The variable names a file that does not exist, so the login is refused, yet the attempt has
  // the side effect needed here: tree.db.kek can be read afterwards.
  ASSERT_EQ(KVR_ERR_NO_ACCESS, impl::ZQSLoginAsServer(c));
  std::ifstream in(dir_ + "/tree.db.kek", std::ios::binary);
  const std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(32u, key.size());
  std::string wrong = key;
  // One bit differs and the length stays at 32, so only a comparison of the content can tell this
  // key from the right one.
  wrong[5] ^= 1;
  struct Case {
    const char* name;
    const char* presented;  // nullptr: nothing in the environment
    int32_t rc;
  };
  // The lengths are off on either side, 33 bytes beginning with the whole key and its first 31
  // bytes, so a matching prefix must not be enough.
  const std::string longer = write("longer", key + "x"), shorter = write("shorter", key.substr(0, 31)),
                    other = write("other", wrong), copy = write("copy", key);
  const std::string store = dir_ + "/tree.db.kek", theStore = dir_ + "/tree.db";
  // The copy shows that the content of the file counts and not its path: the same 32 bytes under
  // another name log in.
  const Case cases[] = {
      {"no credential", nullptr, KVR_ERR_NO_ACCESS},
      {"another key", other.c_str(), KVR_ERR_NO_ACCESS},
      {"the key with a byte more", longer.c_str(), KVR_ERR_NO_ACCESS},
      {"the key cut short", shorter.c_str(), KVR_ERR_NO_ACCESS},
      {"the store itself", theStore.c_str(), KVR_ERR_NO_ACCESS},  // a named string: it outlives the table
      {"a copy of the key", copy.c_str(), 0},
      {"the store's key file", store.c_str(), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new context for each case keeps an identity gained by one case from answering for the
    // next.
    KVR_CONTEXT fresh = newContext();
    if (k.presented)
      setenv("KVR_SERVER_KEY_FILE", k.presented, 1);
    else
      unsetenv("KVR_SERVER_KEY_FILE");
    EXPECT_EQ(k.rc, impl::ZQSLoginAsServer(fresh));
    char16_t name[257] = {};
    // The code and the identity must agree: a refused login has to leave the context without a
    // name.
    EXPECT_EQ(k.rc ? KVR_ERR_NO_ACCESS : 0, impl::ZQCGetContextIdentityName(fresh, name));
  }
}

TEST_F(Login, FreedContextIsUnknown) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(0, impl::ZQCCreateContext(1, &c));
  impl::ZQCFreeContext(c);
  EXPECT_EQ(VRIQ_ERR_BAD_PARAMETER, impl::ZQCResolveName(c, 0x44, u"O=ACME"));
  // Freeing the empty handle is allowed, and the test passes if the call simply returns.
  impl::ZQCFreeContext(KVR_NO_CONTEXT);
}

}  // namespace
}  // namespace kvr::test
