// Imports of files made by `openssl pkcs12 -export` and by keytool: the key the service then
// holds is the file's (compared by libcrypto), and an export gives back key and certificate.

#include <gtest/gtest.h>

#include "key_export_fixture.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"
#include "zenc/zenc_internal.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

namespace key_export_e2e {
namespace {

using vriqtest::kSrv1;
using vriqtest::kSrv2;

constexpr char16_t kCaName[] = u"TreeCA";
constexpr char16_t kCaDN[] = u"CN=TreeCA.CN=Security";

// The user's key: the service hands back the file's key, and the user's export the same
// key and certificate.
TEST_F(KeyExportTest, UserImportOfAnOpensslFile) {
  ASSERT_FALSE(ensureCA().empty());
  const std::u16string user = newUser();
  Made m = madeByOpenssl(kWidePassword, "Imported User");
  ASSERT_EQ(v_->ImportUserKey(user.c_str(), u"Imported", kWidePassword.wide, 0, uint32_t(m.pfx.size()),
                              m.pfx.data()),
            0);
  auto u = userContext(user);
  uint32_t key = 0;
  ASSERT_EQ(u->ReadKey(u"Imported", crypto_, &key), 0);
  auto held = keyOf(crypto_, key);
  ASSERT_TRUE(held);
  EXPECT_EQ(EVP_PKEY_eq(held.get(), m.leaf.key), 1);

  ASSERT_EQ(u->FindUserCertificates(user.c_str(), u"Imported", nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0), 0);
  ASSERT_EQ(u->NumberOfUserCerts(), 1u);
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(u->ExportKey(u"Imported", kPassword.wide, 0, &data, &length), 0);
  const Opened o = open(data, length, kPassword);
  ASSERT_TRUE(o.ok) << o.info;
  EXPECT_EQ(o.leaf, m.leaf.der);
  EXPECT_EQ(o.publicKey, keyPublicKey(m.leaf.key));
}

// A server's key under a certificate name: the service holds the file's key, and the export
// gives back key, certificate and the chain in order.
TEST_F(KeyExportTest, ServerImportOfAnOpensslFile) {
  ASSERT_FALSE(ensureCA().empty());
  ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV1", u"OU=Servers.O=ACME"), 0);
  Made m = madeByOpenssl(kWidePassword, "Imported Server");
  ASSERT_EQ(v_->ImportServerKey(kSrv1, u"Imported.SSL", kWidePassword.wide, 0, uint32_t(m.pfx.size()), m.pfx.data()),
            0);
  uint32_t key = 0;
  ASSERT_EQ(v_->GetHandleToServerKey(kSrv1, u"Imported.SSL", crypto_, &key), 0);
  auto held = keyOf(crypto_, key);
  ASSERT_TRUE(held);
  EXPECT_EQ(EVP_PKEY_eq(held.get(), m.leaf.key), 1);

  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(v_->ExportServerKey(kSrv1, u"Imported.SSL", kPassword.wide, kWithChain, &data, &length), 0);
  const Opened o = open(data, length, kPassword);
  ASSERT_TRUE(o.ok) << o.info;
  EXPECT_EQ(o.leaf, m.leaf.der);
  EXPECT_EQ(o.publicKey, keyPublicKey(m.leaf.key));
  ASSERT_EQ(o.cas.size(), 2u);
  EXPECT_TRUE(o.chainVerifies);
}

// The CA key into a tree without a CA: the CA object is made for the host server given, and
// the key is the CA's from then on.
TEST_F(KeyExportTest, CaImportIntoATreeWithoutCa) {
  test_chain::Cert root = test_chain::make("Imported CA", nullptr, true, -60, 86400, 9,
                                           test_chain::KeyRef(EVP_RSA_gen(2048), EVP_PKEY_free));
  const std::string keyFile = pathOf("ca-key.pem");
  {
    BIO* b = BIO_new_file(keyFile.c_str(), "w");
    PEM_write_bio_PrivateKey(b, root.key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(b);
  }
  const std::string pw = passwordFile("ca.pw", kWidePassword);
  ASSERT_EQ(openssl({"pkcs12", "-export", "-inkey", keyFile, "-in", pemFile("ca.pem", {&root.der}), "-passout", pw,
                     "-out", pathOf("ca.p12")})
                .exit_code,
            0);
  const std::vector<uint8_t> pfx = readFile(pathOf("ca.p12"));

  // Without a host server nothing is made.
  const char16_t* found = nullptr;
  ASSERT_EQ(v_->FindOrganizationalCA(&found), VRIQ_ERR_NO_ORGANIZATIONAL_CA);
  EXPECT_EQ(v_->ImportCAKey(nullptr, kCaName, kWidePassword.wide, 0, uint32_t(pfx.size()), pfx.data()),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->FindOrganizationalCA(&found), VRIQ_ERR_NO_ORGANIZATIONAL_CA);
  EXPECT_EQ(v_->ObjectExists(kCaDN), KVR_ERR_ENTRY_NOT_FOUND);

  ASSERT_EQ(v_->ImportCAKey(kSrv1, kCaName, kWidePassword.wide, 0, uint32_t(pfx.size()), pfx.data()), 0);
  ASSERT_EQ(v_->FindOrganizationalCA(&found), 0);
  EXPECT_EQ(std::u16string(found).rfind(kCaDN, 0), 0u);
  const auto host = names(kCaDN, u"Host Server");
  ASSERT_EQ(host.size(), 1u);
  EXPECT_NE(host[0].find(u"CN=SRV1.OU=Servers.O=ACME"), std::u16string::npos);

  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(v_->ExportCAKey(kCaName, kPassword.wide, 0x01, &data, &length), 0);
  const Opened o = open(data, length, kPassword);
  ASSERT_TRUE(o.ok) << o.info;
  EXPECT_EQ(o.leaf, root.der);
  EXPECT_EQ(o.publicKey, keyPublicKey(root.key));
}

// The CA key given to another host server: the CA object grants it its attributes and
// [Public] its "Host Server", the Security container names the CA, the key goes there.
TEST_F(KeyExportTest, CaImportNamingAnotherHostServer) {
  ASSERT_FALSE(ensureCA().empty());
  const std::vector<uint8_t> ca = caCertificate();
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(v_->ExportCAKey(kCaName, kWidePassword.wide, 0x15, &data, &length), 0);
  const std::vector<uint8_t> pfx(data, data + length);
  const std::string before = open(pfx.data(), uint32_t(pfx.size()), kWidePassword).publicKey;
  ASSERT_FALSE(before.empty());

  ASSERT_EQ(v_->ImportCAKey(kSrv2, kCaName, kWidePassword.wide, 0, uint32_t(pfx.size()), pfx.data()), 0);
  const auto rights = acls(kCaDN);
  auto has = [&](const std::vector<std::string>& all, const std::string& start, const std::string& subject) {
    for (const auto& r : all)
      if (r.rfind(start, 0) == 0 && r.find(subject) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(rights, "32 [All Attributes Rights] ", "SRV2")) << ::testing::PrintToString(rights);
  EXPECT_TRUE(has(rights, "2 Host Server ", "[Public]")) << ::testing::PrintToString(rights);
  const auto treeCA = names(u"CN=Security", u"KVRPKI:Tree CA DN");
  ASSERT_EQ(treeCA.size(), 1u);
  EXPECT_NE(treeCA[0].find(kCaDN), std::u16string::npos);
  EXPECT_TRUE(has(acls(u"CN=Security"), "2 KVRPKI:Tree CA DN ", "[Public]"));

  const auto host = names(kCaDN, u"Host Server");
  ASSERT_EQ(host.size(), 1u);
  EXPECT_NE(host[0].find(u"CN=SRV2"), std::u16string::npos);
  uint32_t key = 0;
  ASSERT_EQ(v_->ReadCAKey(kSrv2, kCaDN, crypto_, &key), 0);
  auto held = keyOf(crypto_, key);
  ASSERT_TRUE(held);
  EXPECT_EQ(keyPublicKey(held.get()), before);
  EXPECT_EQ(certificatePublicKey(ca), before);

  // The same host again changes nothing and succeeds.
  ASSERT_EQ(v_->ImportCAKey(nullptr, kCaName, kWidePassword.wide, 0, uint32_t(pfx.size()), pfx.data()), 0);
  EXPECT_EQ(v_->ImportCAKey(kSrv2, u"OtherCA", kWidePassword.wide, 0, uint32_t(pfx.size()), pfx.data()),
            VRIQ_ERR_BAD_PARAMETER);
}

// A store keytool makes imports as a user key.
TEST_F(KeyExportTest, KeytoolStoreImports) {
  ASSERT_FALSE(ensureCA().empty());
  const std::u16string user = newUser();
  const std::string store = pathOf("kt.p12");
  const Outcome made = runProgram({"/usr/bin/keytool", "-genkeypair", "-alias", "ktkey", "-keyalg", "RSA", "-keysize",
                                   "2048", "-dname", "CN=Keytool Key", "-validity", "30", "-storetype", "PKCS12",
                                   "-keystore", store, "-storepass", kPassword.utf8, "-keypass", kPassword.utf8});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  const std::vector<uint8_t> file = readFile(store);
  ASSERT_EQ(v_->ImportUserKey(user.c_str(), u"ktkey", kPassword.wide, 0, uint32_t(file.size()), file.data()), 0);
  const Opened o = open(file.data(), uint32_t(file.size()), kPassword);
  ASSERT_TRUE(o.ok) << o.info;
  auto u = userContext(user);
  uint32_t key = 0;
  ASSERT_EQ(u->ReadKey(u"ktkey", crypto_, &key), 0);
  auto held = keyOf(crypto_, key);
  ASSERT_TRUE(held);
  EXPECT_EQ(keyPublicKey(held.get()), o.publicKey);
}

// A PFX of the leaf with its chain, made by libcrypto under no password at all (NULL, not
// ""), as test-vector sets and several tools make them; with no key when keyless.
std::vector<uint8_t> pfxUnderNullPassword(const test_chain::Cert& leaf, const test_chain::Cert& inter,
                                          const test_chain::Cert& root, int keyPbe, int certPbe, bool keyless) {
  zenc_protocol::X509StackPtr cas(sk_X509_new_null());
  sk_X509_push(cas.get(), X509_dup(inter.x509));
  sk_X509_push(cas.get(), X509_dup(root.x509));
  zenc_protocol::Pkcs12Ptr file(PKCS12_create(nullptr, "nick", keyless ? nullptr : leaf.key, leaf.x509,
                                              cas.get(), keyPbe, certPbe, 0, 0, 0));
  if (!file) return {};
  const int n = i2d_PKCS12(file.get(), nullptr);
  std::vector<uint8_t> der(static_cast<size_t>(n > 0 ? n : 0));
  unsigned char* w = der.data();
  if (n > 0) i2d_PKCS12(file.get(), &w);
  return der;
}

// Files without a password, made by `openssl pkcs12 -export` with an empty one and by
// libcrypto with none: the empty password opens both forms, whichever the MAC was made with.
TEST_F(KeyExportTest, FilesWithoutAPasswordImportUnderTheEmptyOne) {
  ASSERT_FALSE(ensureCA().empty());
  const std::u16string user = newUser();
  Made m = madeByOpenssl(kPassword, "No Password");
  const std::string chain = pemFile("np-chain.pem", {&m.inter.der, &m.root.der});
  const std::string leaf = pemFile("np-leaf.pem", {&m.leaf.der});
  auto byCommand = [&](const char* name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"pkcs12", "-export", "-inkey", pathOf("in-key.pem"), "-in", leaf,
                                     "-certfile", chain, "-name", "nick", "-passout", "pass:", "-out",
                                     pathOf(name)};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome made = openssl(args);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return readFile(pathOf(name));
  };
  const int kTripleDes = NID_pbe_WithSHA1And3_Key_TripleDES_CBC;
  struct Case {
    const char* name;
    std::vector<uint8_t> pfx;
    int32_t rc;
  } cases[] = {
      {"openssl command, empty password", byCommand("np-default.p12", {}), 0},
      {"openssl command -legacy, empty password", byCommand("np-legacy.p12", {"-legacy"}), 0},
      {"openssl command, empty password, no MAC", byCommand("np-nomac.p12", {"-nomac"}), 0},
      {"libcrypto, NULL password", pfxUnderNullPassword(m.leaf, m.inter, m.root, 0, 0, false), 0},
      {"libcrypto, NULL password, triple DES", pfxUnderNullPassword(m.leaf, m.inter, m.root, kTripleDes, kTripleDes, false), 0},
      {"libcrypto, NULL password, no key", pfxUnderNullPassword(m.leaf, m.inter, m.root, 0, 0, true), VRIQ_ERR_UNSUPPORTED},
  };
  int nick = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.pfx.empty());
    const std::u16string nickname = u"np" + std::u16string(1, char16_t(u'a' + nick++));
    ASSERT_EQ(v_->ImportUserKey(user.c_str(), nickname.c_str(), u"", 0, uint32_t(c.pfx.size()), c.pfx.data()),
              c.rc);
    if (c.rc != 0) continue;
    auto u = userContext(user);
    uint32_t key = 0;
    ASSERT_EQ(u->ReadKey(nickname.c_str(), crypto_, &key), 0);
    auto held = keyOf(crypto_, key);
    ASSERT_TRUE(held);
    EXPECT_EQ(EVP_PKEY_eq(held.get(), m.leaf.key), 1);
    // A password the file was not made under still fails its MAC.
    if (c.name != cases[2].name) {
      EXPECT_EQ(v_->ImportUserKey(user.c_str(), u"other", u"x", 0, uint32_t(c.pfx.size()), c.pfx.data()),
                VRIQ_ERR_VERIFY_FAILED);
    }
  }
}

// Files the imports refuse, and their arguments; nothing reaches the service.
TEST_F(KeyExportTest, ImportRefusals) {
  ASSERT_FALSE(ensureCA().empty());
  const std::u16string user = newUser();
  Made m = madeByOpenssl(kPassword, "Refused");
  const uint32_t n = uint32_t(m.pfx.size());
  EXPECT_EQ(v_->ImportUserKey(user.c_str(), u"r", u"wrong", 0, n, m.pfx.data()), VRIQ_ERR_VERIFY_FAILED);
  std::vector<uint8_t> cut(m.pfx.begin(), m.pfx.begin() + n / 2);
  EXPECT_EQ(v_->ImportUserKey(user.c_str(), u"r", kPassword.wide, 0, uint32_t(cut.size()), cut.data()),
            VRIQ_ERR_DECODE);
  EXPECT_EQ(v_->ImportUserKey(user.c_str(), nullptr, kPassword.wide, 0, n, m.pfx.data()), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->ImportUserKey(user.c_str(), u"r", kPassword.wide, 0, 0, m.pfx.data()), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->ImportServerKey(kSrv1, std::u16string(514, u'x').c_str(), kPassword.wide, 0, n, m.pfx.data()),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->ImportCAKey(kSrv1, std::u16string(250, u'c').c_str(), kPassword.wide, 0, n, m.pfx.data()),
            VRIQ_ERR_BAD_PARAMETER);

  // Certificates only: no key.
  const std::string pw = passwordFile("c.pw", kPassword);
  ASSERT_EQ(openssl({"pkcs12", "-export", "-nokeys", "-in", pemFile("only.pem", {&m.leaf.der}), "-passout",
                     pw, "-out", pathOf("nokey.p12")})
                .exit_code,
            0);
  const std::vector<uint8_t> noKey = readFile(pathOf("nokey.p12"));
  EXPECT_EQ(v_->ImportUserKey(user.c_str(), u"r", kPassword.wide, 0, uint32_t(noKey.size()), noKey.data()),
            VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(v_->ImportCAKey(kSrv1, kCaName, kPassword.wide, 0, uint32_t(noKey.size()), noKey.data()),
            VRIQ_ERR_UNSUPPORTED);
  // A key alone: the user and server imports need its certificate.
  ASSERT_EQ(openssl({"pkcs12", "-export", "-nocerts", "-inkey", pathOf("in-key.pem"), "-passout", pw, "-out",
                     pathOf("keyonly.p12")})
                .exit_code,
            0);
  const std::vector<uint8_t> keyOnly = readFile(pathOf("keyonly.p12"));
  EXPECT_EQ(v_->ImportServerKey(kSrv1, u"k", kPassword.wide, 0, uint32_t(keyOnly.size()), keyOnly.data()),
            VRIQ_ERR_UNSUPPORTED);
}

}  // namespace
}  // namespace key_export_e2e
