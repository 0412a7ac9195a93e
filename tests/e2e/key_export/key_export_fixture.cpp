/*
 * Gives the key export tests their users, logged-in contexts and key material, and has the openssl
 * command read what the library exported. SetUp and TearDown wrap those of CaTest, and a handle
 * from userHandle lives until TearDown. PKCS#12 data crosses to openssl through files with fixed
 * names in the test's folder: madeByOpenssl builds a file for import, open takes an exported one
 * apart. A second call of either therefore overwrites the files of the first, while the returned
 * structs keep their own copies.
 */
#include "key_export_fixture.h"

#include <openssl/pem.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "crypto/qxr_stubs.h"
#include "kvr/kvr_test_controls.h"
#include "vriq/vriq_codes.h"
#include "zenc/zenc_internal.h"

namespace key_export_e2e {

using ca_e2e::kOpenSSL;

void KeyExportTest::SetUp() {
  CaTest::SetUp();
  // A skip in the base only returns from the base's SetUp, so it has to be asked for here before
  // anything else is set up.
  if (IsSkipped()) return;
  now_ = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(QXR_CreateContext(0, &crypto_), 0);
}

// gtest runs this even after SetUp skipped or failed, so crypto_ may still be 0 and the control's
// function pointer null.
void KeyExportTest::TearDown() {
  for (VRIQ_HANDLE h : userHandles_) VRIQFreeContext(h);
  userHandles_.clear();
  if (crypto_ != 0) (void)QXR_DestroyContext(crypto_);
  if (c_.KVRTestSetPkiConfig != nullptr) (void)c_.KVRTestSetPkiConfig(serverId(vriqtest::kSrv1), nullptr);
  CaTest::TearDown();
}

// The handle is noted for TearDown even when the login failed, so a caller must not free it as
// well.
VRIQ_HANDLE KeyExportTest::userHandle(const std::u16string& userDN) {
  VRIQ_HANDLE h = VRIQ_FAILED_HANDLE;
  EXPECT_EQ(VRIQCreateContext(&h), 0);
  EXPECT_EQ(VRIQSetTreeName(h, vriqtest::kTree), 0);
  EXPECT_EQ(VRIQDSLogin(h, userDN.c_str(), vriqtest::kUserPassword), 0);
  userHandles_.push_back(h);
  return h;
}

Outcome KeyExportTest::openssl(std::vector<std::string> args) {
  args.insert(args.begin(), kOpenSSL);
  return runProgram(args);
}

// dir_ is empty until the first writeFile, so a small file is written first; otherwise the path
// would come out as "/name".
std::string KeyExportTest::pathOf(const std::string& name) {
  if (dir_.empty()) (void)writeFile(".made", {});
  return dir_ + "/" + name;
}

std::string KeyExportTest::passwordFile(const std::string& name, const Password& password) {
  // Exactly the password's bytes are written, with no line end. The result fits both -passin and
  // -passout.
  return "file:" + writeFile(name, std::vector<uint8_t>(password.utf8, password.utf8 + std::strlen(password.utf8)));
}

std::string KeyExportTest::pemFile(const std::string& name, const std::vector<const std::vector<uint8_t>*>& certs) {
  const std::string path = pathOf(name);
  test_chain::writePem(path, certs);
  return path;
}

namespace {

// Every certificate of a PEM text, as DER.
std::vector<std::vector<uint8_t>> certificatesIn(const std::string& pem) {
  std::vector<std::vector<uint8_t>> out;
  BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  // PEM_read_bio_X509 skips text between the PEM blocks, such as the bag attributes pkcs12 prints,
  // and returns null at the end. Text without a certificate gives an empty list.
  while (X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr)) {
    out.push_back(test_chain::derOf(x));
    X509_free(x);
  }
  BIO_free(b);
  return out;
}

}  // namespace

Opened KeyExportTest::open(const uint8_t* data, uint32_t length, const Password& password) {
  Opened o;
  const std::string file = writeFile("opened.p12", std::vector<uint8_t>(data, data + length));
  const std::string pass = passwordFile("opened.pw", password);
  const Outcome info = openssl({"pkcs12", "-in", file, "-info", "-nodes", "-passin", pass});
  o.info = info.out + info.err;
  // A wrong password or unreadable file ends here: ok stays false and only info is filled, for the
  // test's failure message.
  if (info.exit_code != 0) return o;
  const Outcome key = openssl({"pkcs12", "-in", file, "-nocerts", "-nodes", "-passin", pass, "-out", pathOf("k.pem")});
  const Outcome pub = openssl({"pkey", "-in", pathOf("k.pem"), "-pubout"});
  o.publicKey = pub.out;
  const Outcome leaf = openssl({"pkcs12", "-in", file, "-clcerts", "-nokeys", "-passin", pass});
  const auto leaves = certificatesIn(leaf.out);
  // The leaf is taken only when exactly one certificate belongs to the key. With none or two it
  // stays empty and ok is not affected, so a test has to compare leaf itself.
  if (leaves.size() == 1) {
    o.leaf = leaves[0];
    o.leafPublicKey = certificatePublicKey(o.leaf);
  }
  const Outcome cas = openssl({"pkcs12", "-in", file, "-cacerts", "-nokeys", "-passin", pass});
  o.cas = certificatesIn(cas.out);
  // openssl verify wants a chain that ends in a self-signed certificate, so the leaf with its
  // intermediate alone leaves chainVerifies false; with the root too it can become true.
  if (!o.leaf.empty() && !o.cas.empty()) {
    std::vector<const std::vector<uint8_t>*> list;
    for (const auto& c : o.cas) list.push_back(&c);
    const Outcome verify = openssl({"verify", "-CAfile", pemFile("cas.pem", list), pemFile("leaf.pem", {&o.leaf})});
    o.chainVerifies = verify.exit_code == 0;
  }
  o.ok = key.exit_code == 0 && pub.exit_code == 0 && leaf.exit_code == 0 && cas.exit_code == 0;
  return o;
}

std::string KeyExportTest::certificatePublicKey(const std::vector<uint8_t>& der) {
  const Outcome pub = openssl({"x509", "-inform", "DER", "-in", writeFile("c.der", der), "-noout", "-pubkey"});
  return pub.out;
}

std::string KeyExportTest::keyPublicKey(EVP_PKEY* key) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(b, key);
  char* p = nullptr;
  const long n = BIO_get_mem_data(b, &p);
  // p points into the BIO's own buffer, which has no terminating zero, so the text is copied by
  // length before BIO_free.
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

std::u16string KeyExportTest::newUser() {
  // The counter separates users within one process and the process id separates processes: the
  // first user of process 4711 is "ku0-4711", with the DN "CN=ku0-4711.O=ACME".
  static int next = 0;
  const std::string name = "ku" + std::to_string(next++) + "-" + std::to_string(getpid());
  kvr::TreeFixture& tree = vriqtest::Directory::instance().tree();
  EXPECT_EQ(tree.addUser("O=ACME", name, vriqtest::kUserPassword), 0);
  // The user finds its key-generation servers in its partition's replicas.
  const std::string entry = "CN=" + name + ".O=ACME";
  EXPECT_EQ(tree.grant("O=ACME", "Replica", entry, KVR_ATTR_READ), 0);
  // And reads its own certificates and their records.
  EXPECT_EQ(tree.grant(entry, "[All Attributes Rights]", entry, KVR_ATTR_READ), 0);
  // And the CA's certificates and the trusted roots in the Security container.
  EXPECT_EQ(tree.grant("CN=Security", "[All Attributes Rights]", entry, KVR_ATTR_READ), 0);
  std::u16string dn = u"CN=";
  for (char ch : name) dn.push_back(char16_t(ch));
  return dn + u".O=ACME";
}

// The CA must exist before the certificate is requested. Afterwards v_ still holds the issued
// certificate, which tests read with UserCert(0). Its validity starts a minute before now_, so it
// is already valid when used.
std::u16string KeyExportTest::newUserWithCertificate(const char16_t* nickname) {
  EXPECT_FALSE(ensureCA().empty());
  const std::u16string user = newUser();
  EXPECT_EQ(v_->CreateUserCertificate(vriqtest::kSrv1, nullptr, user.c_str(), nickname, 1, 2048, u"CN=u.O=ACME", 8, 0,
                                      now_ - 60, now_ + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  return user;
}

std::unique_ptr<VRIQ> KeyExportTest::userContext(const std::u16string& userDN) {
  auto v = std::make_unique<VRIQ>();
  EXPECT_EQ(v->SetTreeName(vriqtest::kTree), 0);
  EXPECT_EQ(v->DSLogin(userDN.c_str(), vriqtest::kUserPassword), 0);
  return v;
}

std::vector<uint8_t> KeyExportTest::caCertificate() {
  const auto certs = octets(u"CN=TreeCA.CN=Security", u"KVRPKI:Public Key Certificate");
  EXPECT_EQ(certs.size(), 1u);
  // An empty result stands for a missing certificate, so callers can stop on it instead of
  // indexing into nothing.
  return certs.empty() ? std::vector<uint8_t>() : certs[0];
}

void KeyExportTest::trustCaInSecurityRoots(const std::vector<uint8_t>& root) {
  const int32_t made = v_->CreateTrustedRootContainer(u"CN=Trusted Roots.CN=Security");
  // The container may be there from an earlier test on the same tree, so "entry present" counts as
  // success.
  EXPECT_TRUE(made == 0 || made == KVR_ERR_ENTRY_PRESENT) << made;
  static int next = 0;  // a name of its own in each test of the program
  std::u16string dn = u"CN=Root ";
  for (char ch : std::to_string(next++)) dn.push_back(char16_t(ch));
  dn += u".CN=Trusted Roots.CN=Security";
  EXPECT_EQ(v_->CreateTrustedRoot(dn.c_str(), root.data(), uint32_t(root.size())), 0);
}

// Reads the whole configuration and writes it back with one field changed, so the other fields
// keep their values. A failed ASSERT leaves only this function, not the calling test.
void KeyExportTest::setCaState(uint32_t state) {
  const uint32_t srv1 = serverId(vriqtest::kSrv1);
  KVR_PkiConfig config{};
  ASSERT_EQ(c_.KVRTestGetPkiConfig(srv1, &config), 0);
  config.caState = state;
  ASSERT_EQ(c_.KVRTestSetPkiConfig(srv1, &config), 0);
}

zenc_protocol::PkeyPtr KeyExportTest::keyOf(uint32_t cryptoContext, uint32_t key) {
  return zenc_protocol::PkeyPtr(ZENC_InternalPrivateKey(cryptoContext, key));
}

KeyExportTest::Made KeyExportTest::madeByOpenssl(const Password& password, const char* leafCN) {
  Made m;
  m.root = test_chain::make("Import Root", nullptr, true, -60, 86400, 1);
  m.inter = test_chain::make("Import Inter", &m.root, true, -60, 86400, 2);
  m.leaf = test_chain::make(leafCN, &m.inter, false, -60, 86400, 3, test_chain::KeyRef(EVP_RSA_gen(2048), EVP_PKEY_free));
  const std::string keyFile = pathOf("in-key.pem");
  {
    BIO* b = BIO_new_file(keyFile.c_str(), "w");
    PEM_write_bio_PrivateKey(b, m.leaf.key, nullptr, nullptr, 0, nullptr, nullptr);
    // Freeing the BIO flushes and closes the file, which must happen before openssl reads the key
    // from it.
    BIO_free(b);
  }
  const std::string pw = passwordFile("in.pw", password);
  const Outcome made = openssl({"pkcs12", "-export", "-inkey", keyFile, "-in", pemFile("in-leaf.pem", {&m.leaf.der}),
                                "-certfile", pemFile("in-chain.pem", {&m.inter.der, &m.root.der}), "-name", "nick",
                                "-passout", pw, "-out", pathOf("in.p12")});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  m.pfx = readFile(pathOf("in.p12"));
  return m;
}

}  // namespace key_export_e2e
