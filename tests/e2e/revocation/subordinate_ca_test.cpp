// Revocation and CRL issue by a CA that is not self-signed: its key and certificate written
// with Write Key (key type 8), the certificate issued by a root key the tree never sees. The
// CRL must name the CA certificate's subject, and only certificates naming that subject as
// their issuer may be revoked.

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "key_transfer_fixture.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"

namespace key_transfer_e2e {
namespace {

using vriqtest::kSrv1;

constexpr char16_t kCaDn[] = u"CN=TreeCA.CN=Security";
constexpr char16_t kContainer[] = u"CN=CRLs.O=ACME";
constexpr char16_t kConfig[] = u"CN=Main.CN=CRLs.O=ACME";
constexpr char16_t kPoint[] = u"CN=DP.CN=CRLs.O=ACME";
constexpr uint32_t kKeyCompromise = 1;

p::X509Ptr decode(const std::vector<uint8_t>& der) {
  const unsigned char* q = der.data();
  return p::X509Ptr(d2i_X509(nullptr, &q, long(der.size())));
}

class SubordinateCaRevocation : public KeyTransferTest {
 protected:
  void SetUp() override {
    KeyTransferTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(ensureCA().empty());
    static bool configured = false;
    if (!configured) {
      configured = true;
      static std::string volumes = "/tmp/vriq-subordinate-volumes-XXXXXX";
      ASSERT_NE(mkdtemp(volumes.data()), nullptr);
      std::atexit([] { std::filesystem::remove_all(volumes); });
      setenv("KVR_VOLUME_ROOT", volumes.c_str(), 1);
      ASSERT_EQ(v_->CreatePKIContainer(0, u"CN=CRLs", u"O=ACME", 1, kCaDn), 0);
      ASSERT_EQ(v_->CreateCRLConfiguration(0, u"CN=Main", kContainer, kSrv1), 0);
      ASSERT_EQ(v_->CreateCRLDistributionPoint(0, u"CN=DP", kContainer, kConfig), 0);
      ASSERT_EQ(v_->SetCRLFileName(kConfig, 0, vriqtest::kVolume, u"crl\\sub.crl"), 0);
      ASSERT_EQ(v_->SetCertificateAuthorityDN(kConfig, kCaDn), 0);
      ASSERT_EQ(v_->SetDistributionPointDNList(kCaDn, 2, 1, kConfig, nullptr), 0);
    }
    // The CA becomes a subordinate of a root of its own: key and certificate with the root's
    // certificate as its chain.
    root_ = rsa2048();
    key_ = rsa2048();
    rootCert_ = certificateFor(root_.get(), "Outside Root", root_.get(), "Outside Root", true);
    caCert_ = certificateFor(key_.get(), "Subordinate CA", root_.get(), "Outside Root", true);
    std::vector<uint8_t> chain = hostOrderChain({rootCert_});
    ASSERT_EQ(v_->WriteCAKey(kSrv1, 0, importKey(key_.get()), 2, 1, uint32_t(caCert_.size()), caCert_.data(),
                             uint32_t(chain.size()), chain.data(), 0, nullptr, context_, kCaDn),
              0);
    ASSERT_EQ(octets(kCaDn, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{caCert_});
  }

  // A certificate the tree's CA issues from a fresh request.
  std::vector<uint8_t> issue(const char* cn) {
    p::PkeyPtr k = rsa2048();
    p::X509ReqPtr req(X509_REQ_new());
    X509_REQ_set_pubkey(req.get(), k.get());
    X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(req.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_REQ_sign(req.get(), k.get(), EVP_sha256());
    std::vector<uint8_t> csr(size_t(i2d_X509_REQ(req.get(), nullptr)));
    unsigned char* w = csr.data();
    i2d_X509_REQ(req.get(), &w);
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    const std::u16string subject = u"CN=" + std::u16string(cn, cn + std::strlen(cn)) + u".O=ACME";
    EXPECT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr.data(), uint32_t(csr.size()), subject.c_str(), 8, 0, now - 60,
                                             now + 86400, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    return std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize());
  }

  int32_t revoke(const std::vector<uint8_t>& der, uint32_t* result) {
    return v_->RevokeCertificate(kCaDn, 0, der.data(), uint32_t(der.size()), kKeyCompromise, 0, 0, nullptr, result);
  }

  p::PkeyPtr root_, key_;
  std::vector<uint8_t> rootCert_, caCert_;
};

TEST_F(SubordinateCaRevocation, CrlNamesTheCaCertificatesSubjectAndRevokesForOpenssl) {
  const std::vector<uint8_t> revoked = issue("sub-revoked");
  const std::vector<uint8_t> kept = issue("sub-kept");
  uint32_t result = 0xFF;
  ASSERT_EQ(revoke(revoked, &result), 0);
  EXPECT_EQ(result, 0u);
  ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
  const auto crls = octets(kCaDn, u"kvrpkicertificateRevocationList");
  ASSERT_EQ(crls.size(), 1u);
  EXPECT_EQ(octets(kPoint, u"certificateRevocationList"), crls);

  const unsigned char* q = crls[0].data();
  p::X509CrlPtr crl(d2i_X509_CRL(nullptr, &q, long(crls[0].size())));
  ASSERT_TRUE(crl);
  const p::X509Ptr ca = decode(caCert_);
  EXPECT_EQ(X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(ca.get())), 0);
  EXPECT_NE(X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_issuer_name(ca.get())), 0);

  // openssl: the CRL verifies under the subordinate; the revoked certificate fails a CRL
  // check of the whole chain, the other passes.
  const std::string rootPem = writeFile("root.der", rootCert_), caPem = writeFile("ca.der", caCert_);
  const std::string crlFile = writeFile("sub.crl", crls[0]);
  auto pem = [&](const std::string& der, const char* kind, const std::string& out) {
    const Outcome o = runProgram({ca_e2e::kOpenSSL, kind, "-inform", "DER", "-in", der, "-out", out});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    return out;
  };
  const std::string rootP = pem(rootPem, "x509", dir_ + "/root.pem"), caP = pem(caPem, "x509", dir_ + "/ca.pem");
  const std::string crlP = pem(crlFile, "crl", dir_ + "/crl.pem");
  const Outcome crlCheck = runProgram({ca_e2e::kOpenSSL, "crl", "-in", crlP, "-CAfile", caP, "-noout"});
  EXPECT_NE((crlCheck.out + crlCheck.err).find("verify OK"), std::string::npos) << crlCheck.err;
  auto verify = [&](const std::vector<uint8_t>& leafDer, const char* name) {
    const std::string leaf = pem(writeFile(std::string(name) + ".der", leafDer), "x509", dir_ + "/" + name + ".pem");
    return runProgram({ca_e2e::kOpenSSL, "verify", "-crl_check", "-CAfile", rootP, "-untrusted", caP, "-CRLfile",
                       crlP, leaf});
  };
  const Outcome bad = verify(revoked, "revoked");
  EXPECT_NE(bad.exit_code, 0);
  EXPECT_NE((bad.out + bad.err).find("certificate revoked"), std::string::npos) << bad.out << bad.err;
  const Outcome good = verify(kept, "kept");
  EXPECT_EQ(good.exit_code, 0) << good.out << good.err;
}

// Signed with the CA's own key, but naming another issuer (the CA certificate's issuer among
// them): not the CA's certificate, so not the CA's to revoke, and nothing is recorded.
TEST_F(SubordinateCaRevocation, CertificateSignedByTheCaKeyUnderAnotherIssuerIsRefused) {
  p::PkeyPtr subject = rsa2048();
  struct Case {
    const char* name;
    const char* issuerCN;
  };
  const Case cases[] = {{"the CA certificate's issuer", "Outside Root"}, {"a name of its own", "Another CA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> forged = certificateFor(subject.get(), "forged", key_.get(), c.issuerCN, false);
    uint32_t result = 0xFF;
    EXPECT_EQ(revoke(forged, &result), VRIQ_ERR_VERIFY_FAILED);
    ASSERT_EQ(v_->IssueCRL(kConfig, 0), 0);
    const auto crls = octets(kCaDn, u"kvrpkicertificateRevocationList");
    ASSERT_EQ(crls.size(), 1u);
    const unsigned char* q = crls[0].data();
    p::X509CrlPtr crl(d2i_X509_CRL(nullptr, &q, long(crls[0].size())));
    ASSERT_TRUE(crl);
    X509_REVOKED* entry = nullptr;
    EXPECT_EQ(X509_CRL_get0_by_serial(crl.get(), &entry, X509_get0_serialNumber(decode(forged).get())), 0);
  }
  // The same certificate under the CA's own name is the CA's.
  const std::vector<uint8_t> genuine = certificateFor(subject.get(), "genuine", key_.get(), "Subordinate CA", false);
  uint32_t result = 0xFF;
  EXPECT_EQ(revoke(genuine, &result), 0);
}

}  // namespace
}  // namespace key_transfer_e2e
