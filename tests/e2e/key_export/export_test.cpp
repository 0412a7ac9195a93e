// Exports of user, server and CA keys, each file opened by the openssl command without
// legacy options: friendly name, the key against its certificate, the chain verified.

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "key_export_fixture.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"
#include "zenc/zenc_internal.h"

namespace key_export_e2e {
namespace {

using vriqtest::kSrv1;

constexpr char16_t kNickname[] = u"Mail Key";

// The user's own key: flags 0 (certificate alone) and with the chain, by the CA's state
// word: its self-signed certificate (1), its certificate and chain (4), or, in another
// state or for a certificate the CA did not issue, the trusted roots under
// "Trusted Roots.Security".
TEST_F(KeyExportTest, UserKeyOpensWithOpensslWithItsChain) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t caState;
    bool trustedRoot;   // the CA's certificate as a root of the Security container
    bool chain;         // the file holds the CA's certificate and the leaf verifies by it
    bool askedCa;       // Get Certificates went to the CA's host
  } cases[] = {
      {"no chain asked", 0, 1, false, false, false},
      {"state 1: the self-signed certificate", kWithChain, 1, false, true, true},
      {"state 4: the object certificate and its chain", kWithChain, 4, false, true, true},
      {"state 2: the trusted roots", kWithChain, 2, true, true, false},
  };
  constexpr uint32_t kGetCertificates = 5;
  const uint32_t srv1 = serverId(kSrv1);
  const std::u16string user = newUserWithCertificate(kNickname);
  const std::vector<uint8_t> ca = caCertificate();
  auto u = userContext(user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCaState(c.caState);
    if (c.trustedRoot) trustCaInSecurityRoots(ca);
    ASSERT_EQ(c_.KVRTestResetControls(), 0);
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kGetCertificates, 1), 0);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(u->ExportKey(kNickname, kPassword.wide, c.flags, &data, &length), 0);
    EXPECT_EQ(recorded(srv1, kGetCertificates).empty(), !c.askedCa);
    const Opened o = open(data, length, kPassword);
    ASSERT_TRUE(o.ok) << o.info;
    EXPECT_NE(o.info.find("friendlyName: Mail Key"), std::string::npos) << o.info;
    EXPECT_NE(o.info.find("PBES2, PBKDF2, AES-256-CBC"), std::string::npos) << o.info;
    ASSERT_FALSE(o.publicKey.empty());
    EXPECT_EQ(o.publicKey, o.leafPublicKey);
    ASSERT_EQ(u->FindUserCertificates(user.c_str(), kNickname, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(o.leaf, std::vector<uint8_t>(u->UserCert(0), u->UserCert(0) + u->UserCertSize(0)));
    if (c.chain) {
      ASSERT_EQ(o.cas.size(), 1u);
      EXPECT_EQ(o.cas[0], ca);
      EXPECT_TRUE(o.chainVerifies);
    } else {
      EXPECT_TRUE(o.cas.empty());
    }
  }
}

// In state 4 the chain is the CA's object certificate, then the CA's own chain in its order:
// the tree's CA made a subordinate of an outside root (same key and name, the certificate
// now issued by the root, the root as its chain), then put back.
TEST_F(KeyExportTest, UserKeyInCaStateFourCarriesTheCaCertificateThenItsChain) {
  const std::u16string user = newUserWithCertificate(kNickname);
  const std::vector<uint8_t> selfSigned = caCertificate();
  uint32_t caKey = 0;
  ASSERT_EQ(v_->ReadCAKey(kSrv1, u"CN=TreeCA.CN=Security", crypto_, &caKey), 0);
  const test_chain::Cert root = test_chain::make("Export Root", nullptr, true, -60, 86400, 41);
  const unsigned char* q = selfSigned.data();
  zenc_protocol::X509Ptr sub(d2i_X509(nullptr, &q, long(selfSigned.size())));
  ASSERT_TRUE(sub);
  const int akid = X509_get_ext_by_NID(sub.get(), NID_authority_key_identifier, -1);
  if (akid >= 0) X509_EXTENSION_free(X509_delete_ext(sub.get(), akid));
  ASSERT_EQ(X509_set_issuer_name(sub.get(), X509_get_subject_name(root.x509)), 1);
  ASSERT_GT(X509_sign(sub.get(), root.key, EVP_sha256()), 0);
  const std::vector<uint8_t> subDer = test_chain::derOf(sub.get());
  auto writeCa = [&](const std::vector<uint8_t>& cert, const std::vector<uint8_t>* chainCert) {
    std::vector<uint8_t> block;
    if (chainCert != nullptr) {
      const uint32_t n = uint32_t(chainCert->size());
      block.resize(4);
      std::memcpy(block.data(), &n, 4);  // host order, as the imports build it
      block.insert(block.end(), chainCert->begin(), chainCert->end());
    }
    return v_->WriteCAKey(kSrv1, 0, caKey, chainCert != nullptr ? 2 : 1, chainCert != nullptr ? 1 : 0,
                          uint32_t(cert.size()), cert.data(), uint32_t(block.size()),
                          block.empty() ? nullptr : block.data(), 0, nullptr, crypto_, u"CN=TreeCA.CN=Security");
  };
  ASSERT_EQ(writeCa(subDer, &root.der), 0);

  setCaState(4);
  auto u = userContext(user);
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  const int32_t rc = u->ExportKey(kNickname, kPassword.wide, kWithChain, &data, &length);
  const Opened o = rc == 0 ? open(data, length, kPassword) : Opened();
  EXPECT_EQ(writeCa(selfSigned, nullptr), 0);  // the tree's CA back for the other tests
  setCaState(1);
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(o.ok) << o.info;
  EXPECT_EQ(o.cas, (std::vector<std::vector<uint8_t>>{subDer, root.der}));
  EXPECT_TRUE(o.chainVerifies);
}

// A nickname without a key, a key without a certificate, and the arguments.
TEST_F(KeyExportTest, UserKeyRefusals) {
  const std::u16string user = newUserWithCertificate(kNickname);
  // A key the service keeps under a nickname with no certificate on the user entry.
  test_chain::KeyRef bare(EVP_RSA_gen(2048), EVP_PKEY_free);
  uint32_t bareKey = 0;
  ASSERT_EQ(ZENC_InternalAddPrivateKey(crypto_, bare.get(), &bareKey), 0);
  ASSERT_EQ(v_->WriteUserKey(user.c_str(), u"Bare", 0, bareKey, 0, 0, 0, nullptr, 0, nullptr, crypto_, nullptr), 0);
  auto u = userContext(user);
  uint32_t read = 0;
  ASSERT_EQ(u->ReadKey(u"Bare", crypto_, &read), 0);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(u"x");
  uint32_t length = 7;
  EXPECT_EQ(u->ExportKey(u"Bare", kPassword.wide, 0, &data, &length), VRIQ_ERR_CERT_MISSING);
  EXPECT_EQ(u->ExportKey(u"No Such Key", kPassword.wide, 0, &data, &length), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(u->ExportKey(nullptr, kPassword.wide, 0, &data, &length), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(u->ExportKey(kNickname, nullptr, 0, &data, &length), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(u->ExportKey(kNickname, kPassword.wide, 0, nullptr, &length), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(length, 7u);  // a failure writes no output
  VRIQ notReady;
  notReady.mContextReady = 0;
  EXPECT_EQ(notReady.ExportKey(kNickname, kPassword.wide, 0, &data, &length), VRIQ_ERR_NOT_READY);
}

// A certificate the CA did not issue, under a nickname whose key the service holds: the
// name match fails and the chain comes from the trusted roots.
TEST_F(KeyExportTest, UserCertificateNotIssuedByTheCaTakesTheTrustedRootChain) {
  ASSERT_FALSE(ensureCA().empty());
  const std::u16string user = newUser();
  Made m = madeByOpenssl(kPassword, "Outside Leaf");
  ASSERT_EQ(v_->ImportUserKey(user.c_str(), u"Outside", kPassword.wide, 0, uint32_t(m.pfx.size()), m.pfx.data()), 0);
  auto u = userContext(user);
  // The import put the certificate on the user's entry.
  ASSERT_EQ(u->FindUserCertificates(user.c_str(), u"Outside", nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0), 0);
  ASSERT_EQ(u->NumberOfUserCerts(), 1u);
  // Neither way gives a chain yet (no trusted-root container): the CA way's failure wins.
  const uint8_t* none = nullptr;
  uint32_t noneLength = 0;
  EXPECT_EQ(u->ExportKey(u"Outside", kPassword.wide, kWithChain, &none, &noneLength), VRIQ_ERR_VERIFY_FAILED);
  EXPECT_EQ(u->ConstructChainFromTrustedRoots(m.leaf.der.data(), uint32_t(m.leaf.der.size()),
                                              u"Trusted Roots.Security", &noneLength),
            KVR_ERR_ENTRY_NOT_FOUND);
  trustCaInSecurityRoots(m.root.der);
  // The trusted roots build leaf -> root only when the intermediate is a root too.
  EXPECT_EQ(v_->CreateTrustedRoot(u"CN=Inter.CN=Trusted Roots.CN=Security", m.inter.der.data(),
                                  uint32_t(m.inter.der.size())),
            0);
  for (uint32_t state : {1u, 4u}) {
    SCOPED_TRACE(state);
    setCaState(state);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(u->ExportKey(u"Outside", kPassword.wide, kWithChain, &data, &length), 0);
    const Opened o = open(data, length, kPassword);
    ASSERT_TRUE(o.ok) << o.info;
    EXPECT_EQ(o.leaf, m.leaf.der);
    EXPECT_EQ(o.publicKey, keyPublicKey(m.leaf.key));
    EXPECT_EQ(o.cas.size(), 2u);
    EXPECT_TRUE(o.chainVerifies);
  }
}

// Two exports in a row on one context: the second makes a PKCS#12 context of its own, and
// its file opens.
TEST_F(KeyExportTest, TwoExportsInARow) {
  const std::u16string user = newUserWithCertificate(kNickname);
  auto u = userContext(user);
  const uint8_t* first = nullptr;
  uint32_t firstLength = 0;
  ASSERT_EQ(u->ExportKey(kNickname, kPassword.wide, 0, &first, &firstLength), 0);
  const int32_t firstContext = u->mPKCS12Context;
  const std::vector<uint8_t> copy(first, first + firstLength);
  const uint8_t* second = nullptr;
  uint32_t secondLength = 0;
  ASSERT_EQ(u->ExportKey(kNickname, kWidePassword.wide, 0, &second, &secondLength), 0);
  EXPECT_NE(u->mPKCS12Context, firstContext);
  // The first one's context, with the file the first pointer named, is gone.
  EXPECT_EQ(VRIQT_PKCS12FreeContext(firstContext), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_TRUE(open(copy.data(), uint32_t(copy.size()), kPassword).ok);
  const Opened o = open(second, secondLength, kWidePassword);
  ASSERT_TRUE(o.ok) << o.info;
  EXPECT_EQ(o.publicKey, o.leafPublicKey);
  // An import releases it in turn, whatever its outcome.
  const int32_t secondContext = u->mPKCS12Context;
  EXPECT_NE(u->ImportUserKey(user.c_str(), kNickname, u"wrong", 0, uint32_t(copy.size()), copy.data()), 0);
  EXPECT_EQ(VRIQT_PKCS12FreeContext(secondContext), VRIQ_ERR_BAD_PARAMETER);
}

// A server's key: the certificate name with its dots escaped as friendly name, the object's
// certificate, and with flag 0x04 the CA's certificate from the object's chain.
TEST_F(KeyExportTest, ServerKeyOpensWithOpensslWithItsChain) {
  ASSERT_FALSE(ensureCA().empty());
  ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV1", u"OU=Servers.O=ACME"), 0);
  ASSERT_EQ(v_->CreateServerCertificate(kSrv1, kSrv1, u"SSL.Web", 1, 2048, u"CN=srv1.acme.test.O=ACME", 8, 0,
                                        now_ - 60, now_ + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  const std::vector<uint8_t> ca = caCertificate();
  for (uint32_t flags : {0u, kWithChain}) {
    SCOPED_TRACE(flags);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(v_->ExportServerKey(kSrv1, u"SSL.Web", kWidePassword.wide, flags, &data, &length), 0);
    const Opened o = open(data, length, kWidePassword);
    ASSERT_TRUE(o.ok) << o.info;
    EXPECT_NE(o.info.find("friendlyName: SSL\\.Web"), std::string::npos) << o.info;
    EXPECT_EQ(o.publicKey, o.leafPublicKey);
    if (flags == kWithChain) {
      ASSERT_EQ(o.cas.size(), 1u);
      EXPECT_EQ(o.cas[0], ca);
      EXPECT_TRUE(o.chainVerifies);
    } else {
      EXPECT_TRUE(o.cas.empty());
    }
  }
  uint32_t key = 0;
  EXPECT_EQ(v_->GetHandleToServerKey(kSrv1, u"SSL.Web", crypto_, &key), 0);
  auto k = keyOf(crypto_, key);
  ASSERT_TRUE(k);
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(v_->ExportServerKey(kSrv1, u"ssl.web", kPassword.wide, 0, &data, &length), 0);  // any case
  EXPECT_EQ(open(data, length, kPassword).publicKey, keyPublicKey(k.get()));
  EXPECT_EQ(v_->ExportServerKey(kSrv1, u"SSL Web", kPassword.wide, 0, &data, &length), VRIQ_ERR_NAME_NOT_FOUND);
  EXPECT_EQ(v_->GetHandleToServerKey(kSrv1, u"No Such", crypto_, &key), VRIQ_ERR_NAME_NOT_FOUND);
  const std::u16string tooLong(514, u'n');
  EXPECT_EQ(v_->ExportServerKey(kSrv1, tooLong.c_str(), kPassword.wide, 0, &data, &length), VRIQ_ERR_BAD_PARAMETER);
}

// The CA's key: the flags decide the certificates; the friendly name is the CA DN.
TEST_F(KeyExportTest, CaKeyByFlags) {
  ASSERT_FALSE(ensureCA().empty());
  const std::vector<uint8_t> ca = caCertificate();
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t result;
    bool leaf;     // the CA certificate as the key's certificate
    size_t others;  // certificates besides it
  } cases[] = {
      {"object certificate", 0x01, 0, true, 0},
      {"self-signed as extra", 0x10, 0, false, 1},
      {"both and the chain", 0x15, 0, true, 0},
      {"chain alone", 0x04, VRIQ_ERR_UNSUPPORTED, false, 0},
      {"no flags", 0, VRIQ_ERR_UNSUPPORTED, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(v_->ExportCAKey(u"TreeCA", kPassword.wide, c.flags, &data, &length), c.result);
    if (c.result != 0) continue;
    const Opened o = open(data, length, kPassword);
    ASSERT_TRUE(o.ok) << o.info;
    EXPECT_NE(o.info.find("friendlyName: CN=TreeCA.CN=Security"), std::string::npos) << o.info;
    EXPECT_EQ(o.publicKey, certificatePublicKey(ca));
    EXPECT_EQ(o.leaf.empty(), !c.leaf);
    if (c.leaf) {
      EXPECT_EQ(o.leaf, ca);
    }
    ASSERT_EQ(o.cas.size(), c.others);
    if (c.others == 1) {
      EXPECT_EQ(o.cas[0], ca);
    }
  }
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(v_->ExportCAKey(u"OtherCA", kPassword.wide, 0x01, &data, &length), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->ExportCAKey(std::u16string(250, u'c').c_str(), kPassword.wide, 0x01, &data, &length),
            VRIQ_ERR_BAD_PARAMETER);
}

// A file we export lists as a key entry under the nickname in keytool.
TEST_F(KeyExportTest, ExportedFileListsInKeytool) {
  const std::u16string user = newUserWithCertificate(u"ktnick");
  auto u = userContext(user);
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(u->ExportKey(u"ktnick", kPassword.wide, kWithChain, &data, &length), 0);
  const std::string file = writeFile("kt.p12", std::vector<uint8_t>(data, data + length));
  const Outcome listed = runProgram({"/usr/bin/keytool", "-list", "-storetype", "PKCS12", "-keystore", file,
                                     "-storepass", kPassword.utf8});
  ASSERT_EQ(listed.exit_code, 0) << listed.out << listed.err;
  EXPECT_NE(listed.out.find("ktnick,"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("PrivateKeyEntry"), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace key_export_e2e
