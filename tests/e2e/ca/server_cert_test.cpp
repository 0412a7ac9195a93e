// Server key pairs and certificates made by the stand-in's PKI service through the library:
// issued by the CA the server hosts, or requested and then signed, or requested only; and
// the key material objects they leave.

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "engine/vqp_link.h"
#include "services/ca/ca_store.h"

#include "ca_fixture.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

constexpr char16_t kServers[] = u"OU=Servers.O=ACME";

// Each test starts with a CA that exists and is hosted, SRV1's PRX service object in place, the CA
// certificate as PEM for openssl, and one clock reading. The tests then create through v_ and
// judge the result from outside, by openssl or by the attributes the directory holds.
class ServerCertTest : public CaTest {
 protected:
  void SetUp() override {
    CaTest::SetUp();
    // A skip in the base SetUp only returns from the base, so without this check the steps below
    // would run on a fixture that was not set up.
    if (IsSkipped()) return;
    ASSERT_EQ(ensureCA(), u"CN=TreeCA.CN=Security");
    ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV1", kServers), 0);
    const auto certs = octets(u"CN=TreeCA.CN=Security", u"KVRPKI:Public Key Certificate");
    ASSERT_EQ(certs.size(), 1u);
    caPem_ = pem("ca", certs[0]);
    // Read once, so every validity period in a test is counted from the same second.
    now_ = static_cast<uint32_t>(std::time(nullptr));
  }

  Outcome openssl(std::vector<std::string> args) {
    args.insert(args.begin(), kOpenSSL);
    return runProgram(args);
  }

  // Both file names come from `name`, so two certificates in one test need different names. A
  // failed conversion is recorded but does not stop the test: the path is returned either way.
  std::string pem(const std::string& name, const std::vector<uint8_t>& der) {
    const std::string in = writeFile(name + ".der", der);
    const std::string out = dir_ + "/" + name + ".pem";
    EXPECT_EQ(openssl({"x509", "-inform", "DER", "-in", in, "-out", out}).exit_code, 0);
    return out;
  }

  // publicKeyFlags picks the route: 0 has the key generation server issue at once, 4 makes a
  // request. With 4, a signing server turns the request into a certificate, while a null one
  // leaves the request in the context. Validity starts 60 seconds back, so a check run right away
  // does not find the certificate not yet valid, and ends a day ahead.
  int32_t create(const char16_t* signing, const char16_t* name, uint32_t publicKeyFlags) {
    return v_->CreateServerCertificate(kSrv1, signing, name, 1, 2048, u"CN=srv1.acme.test.O=ACME", 8, 0, now_ - 60,
                                       now_ + 86400, publicKeyFlags, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // The CA is the only certificate handed to openssl besides the one judged, so this passes only
  // for a certificate that chains to it without an intermediate.
  void expectVerifies(const std::string& certPem) {
    const Outcome verify = openssl({"verify", "-CAfile", caPem_, certPem});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  }

  // The private key the object holds sealed, opened as the service opens it (the test
  // process has the same store and its key file open through the provisioning engine).
  zenc_protocol::PkeyPtr objectKey(const char16_t* kmo) {
    const auto sealed = octets(kmo, u"KVRPKI:Private Key");
    zenc_protocol::PkeyPtr key;
    EXPECT_EQ(sealed.size(), 1u);
    uint32_t id = 0;
    // The size is tested again because EXPECT_EQ carries on after a failure and sealed[0] needs an
    // element. The lookup takes the name with a "." in front. On either failure the key returned
    // is empty, which callers must check.
    if (sealed.size() != 1 || kvr::entryOfName(std::u16string(u".") + kmo, id) != 0) return key;
    kvr::StoreLease lease = kvr::leaseStore();
    // The sealing context is derived from the entry's id, so the id has to be that of the object
    // the sealed value was read from.
    EXPECT_EQ(kvr::services::openPrivateKey(lease.db, kvr::services::kmoKeyContext(id), sealed[0], key), 0);
    return key;
  }

  static zenc_protocol::X509Ptr decode(const std::vector<uint8_t>& der) {
    // d2i_X509 moves the pointer it is given, hence the local copy. Bytes that do not decode give
    // an empty pointer.
    const unsigned char* p = der.data();
    return zenc_protocol::X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  }

  std::string caPem_;
  uint32_t now_ = 0;
};

TEST_F(ServerCertTest, IssuedByTheHostedCA) {
  ASSERT_EQ(create(nullptr, u"SSL CertificateIP", 0), 0);
  ASSERT_NE(v_->Cert(), nullptr);
  EXPECT_EQ(v_->CSR(), nullptr);
  // Copied out, because further calls on the same context follow before the last comparison.
  const std::vector<uint8_t> cert(v_->Cert(), v_->Cert() + v_->CertSize());
  const std::string certPem = pem("server", cert);
  expectVerifies(certPem);
  const Outcome text = openssl({"x509", "-in", certPem, "-noout", "-subject"});
  // The match depends on openssl printing the subject with blanks around the equals sign.
  EXPECT_NE(text.out.find("CN = srv1.acme.test"), std::string::npos) << text.out;

  // The key material object: listed, named, complete, holding this certificate.
  uint32_t count = 0;
  ASSERT_EQ(v_->ReadKMONames(kSrv1, &count, nullptr), 0);
  ASSERT_EQ(count, 1u);
  const char16_t* name = nullptr;
  ASSERT_EQ(v_->ServerCertificateName(0, &name), 0);
  EXPECT_EQ(std::u16string(name), u"SSL CertificateIP");
  const char16_t kmo[] = u"CN=SSL CertificateIP - SRV1.OU=Servers.O=ACME";
  EXPECT_EQ(v_->ObjectExists(kmo), 0);
  EXPECT_EQ(names(kmo, u"Object Class"), std::vector<std::u16string>{u"KVRPKI:Key Material"});
  const auto stored = octets(kmo, u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], cert);
  int32_t status = 99;
  ASSERT_EQ(v_->GetServerCertificateStatus(kSrv1, u"SSL CertificateIP", &status), 0);
  EXPECT_EQ(status, 3);  // key, chain and certificate
  uint32_t certLength = 0, keyLength = 0;
  const uint8_t *kmoCert = nullptr, *key = nullptr;
  // The name is given in lower case on purpose: the object made as "SSL CertificateIP" must be
  // found whatever the case.
  ASSERT_EQ(v_->VRIQGetServerKMOInfo(0xFFFFFFFF, kSrv1, u"ssl certificateip", 0, &certLength, &kmoCert, nullptr,
                                     nullptr, &keyLength, &key, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(std::vector<uint8_t>(kmoCert, kmoCert + certLength), cert);
  ASSERT_NE(key, nullptr);
  // Kept sealed: no DER private key in the clear; opened, it is the certificate's key.
  EXPECT_GT(keyLength, 16u);
  // 0x30 0x82 opens a DER sequence with a two-byte length, the way an unsealed 2048-bit RSA key
  // would start. The length test keeps the two reads in bounds.
  EXPECT_FALSE(keyLength > 4 && key[0] == 0x30 && key[1] == 0x82);
  zenc_protocol::PkeyPtr privateKey = objectKey(kmo);
  zenc_protocol::X509Ptr x = decode(cert);
  ASSERT_TRUE(privateKey && x);
  EXPECT_EQ(X509_check_private_key(x.get(), privateKey.get()), 1);
}

bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST_F(ServerCertTest, RequestedThenSignedByTheCA) {
  const uint32_t srv1 = serverId(kSrv1);
  // Recording is switched on before the call for both verbs, 3 (Create KeyPair) and 4 (Sign
  // Certificate), since both requests are examined below.
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, 3, 1), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, 4, 1), 0);
  // SRV1 plays both parts here, key generation server and signing server.
  ASSERT_EQ(create(kSrv1, u"Signed", 4), 0);
  ASSERT_NE(v_->Cert(), nullptr);
  EXPECT_EQ(v_->CSR(), nullptr);  // only the certificate remains
  expectVerifies(pem("signed", std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize())));

  // Create KeyPair carries the subject with a "." in front, Sign Certificate as given, and
  // Sign Certificate ends with the key generation server, unpadded.
  const auto keyPair = recorded(srv1, 3), sign = recorded(srv1, 4);
  ASSERT_EQ(keyPair.size(), 1u);
  ASSERT_EQ(sign.size(), 1u);
  EXPECT_TRUE(contains(keyPair[0], Bytes().str(u".CN=srv1.acme.test.O=ACME").get()));
  EXPECT_TRUE(contains(sign[0], Bytes().str(u"CN=srv1.acme.test.O=ACME").get()));
  // The plain name is also the end of the dotted one, but str() writes a counted string, and the
  // counts differ (24 units of text against 25), so neither pattern can be found inside the other.
  EXPECT_FALSE(contains(sign[0], Bytes().str(u".CN=srv1.acme.test.O=ACME").get()));
  const std::vector<uint8_t> tail = Bytes().str(kSrv1).get();
  // Keeps the iterator arithmetic below inside the request.
  ASSERT_GT(sign[0].size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), sign[0].end() - static_cast<long>(tail.size())));
  EXPECT_EQ(sign[0][0], 1);  // no extension list
}

// Without the request bit a signing server is not asked: the key generation server issues.
TEST_F(ServerCertTest, SigningServerUnusedWithoutTheRequestBit) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, 4, 1), 0);
  ASSERT_EQ(create(kSrv1, u"Direct", 0), 0);
  EXPECT_NE(v_->Cert(), nullptr);
  EXPECT_EQ(v_->CSR(), nullptr);
  EXPECT_EQ(v_->mCaConn, -1);
  EXPECT_TRUE(recorded(srv1, 4).empty());
}

TEST_F(ServerCertTest, RequestOnlyThenIssuedFromTheContextsRequest) {
  ASSERT_EQ(create(nullptr, u"Requested", 4), 0);
  EXPECT_EQ(v_->Cert(), nullptr);
  ASSERT_NE(v_->CSR(), nullptr);
  // Saved before the issuing, so the key comparison at the end uses the request as it was first
  // returned.
  const std::string req = writeFile("req.der", std::vector<uint8_t>(v_->CSR(), v_->CSR() + v_->CSRSize()));
  const Outcome verify = openssl({"req", "-inform", "DER", "-in", req, "-noout", "-verify"});
  EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  int32_t status = 99;
  ASSERT_EQ(v_->GetServerCertificateStatus(kSrv1, u"Requested", &status), 0);
  EXPECT_EQ(status, 1);  // the key only, until a certificate is stored
  // The null request with length 0 stands for the one the context still holds from create().
  ASSERT_EQ(v_->GenerateCertificateFromCSR(kSrv1, nullptr, 0, nullptr, 8, 0, now_ - 60, now_ + 86400, nullptr,
                                           nullptr, nullptr, nullptr, nullptr),
            0);
  const std::string certPem = pem("fromcsr", std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize()));
  expectVerifies(certPem);
  const Outcome certKey = openssl({"x509", "-in", certPem, "-noout", "-pubkey"});
  const Outcome reqKey = openssl({"req", "-inform", "DER", "-in", req, "-noout", "-pubkey"});
  // Equal public keys show that the certificate was issued for the requested key pair, not for a
  // new one.
  EXPECT_EQ(certKey.out, reqKey.out);
  EXPECT_NE(v_->CSR(), nullptr);  // never changed by the issuing
}

TEST_F(ServerCertTest, EscapedNamesFoundAgain) {
  ASSERT_EQ(create(nullptr, u"IP AG 10.1.2.3", 0), 0);
  uint32_t count = 0;
  ASSERT_EQ(v_->ReadKMONames(kSrv1, &count, nullptr), 0);
  bool listed = false;
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t* name = nullptr;
    ASSERT_EQ(v_->ServerCertificateName(i, &name), 0);
    // Collected over the whole list, so the position of the name does not matter.
    listed |= std::u16string(name) == u"IP AG 10\\.1\\.2\\.3";
  }
  EXPECT_TRUE(listed);
  int32_t status = 99;
  EXPECT_EQ(v_->GetServerCertificateStatus(kSrv1, u"IP AG 10.1.2.3", &status), 0);
  EXPECT_NE(status, 0);
  const char16_t* name = nullptr;
  // The answer is the object's name without the " - SRV1" ending and the container, with the
  // escapes kept.
  ASSERT_EQ(v_->GetKMOCertificateName(u"CN=IP AG 10\\.1\\.2\\.3 - SRV1.OU=Servers.O=ACME", &name), 0);
  EXPECT_EQ(std::u16string(name), u"IP AG 10\\.1\\.2\\.3");
}

TEST_F(ServerCertTest, ArgumentsRefusedBeforeAnythingIsSent) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, 3, 1), 0);
  EXPECT_EQ(v_->CreateServerCertificate(nullptr, nullptr, u"x", 1, 2048, nullptr, 8, 0, 1, 2, 0, 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr),
            VRIQ_ERR_BAD_PARAMETER);
  const uint8_t v[1] = {0};
  const VRIQ_AltName bad{9, 1, v};
  const VRIQ_ExtAltNames alt{1, 1, &bad};
  // Server and name are given this time, so the alternative name entry is what gets refused, with
  // a code of its own.
  EXPECT_EQ(v_->CreateServerCertificate(kSrv1, nullptr, u"x", 1, 2048, nullptr, 8, 0, 1, 2, 0, 0, nullptr, nullptr,
                                        &alt, nullptr, nullptr),
            VRIQ_ERR_UNSUPPORTED);
  // Checked after both calls, so it covers the two refusals together.
  EXPECT_TRUE(recorded(srv1, 3).empty());
}

}  // namespace
}  // namespace ca_e2e
