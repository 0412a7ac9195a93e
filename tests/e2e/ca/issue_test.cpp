// Certificates issued by the tree's CA for requests that `openssl req` made, checked with
// the openssl command.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ca_fixture.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

// extendedKeyUsage serverAuth, clientAuth.
const std::vector<uint8_t> kEku = {0x30, 0x1D, 0x06, 0x03, 0x55, 0x1D, 0x25, 0x04, 0x16, 0x30, 0x14,
                                   0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01,
                                   0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02};

class CsrTest : public CaTest {
 protected:
  void SetUp() override {
    CaTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(ensureCA(), u"CN=TreeCA.CN=Security");
    const auto certs = octets(u"CN=TreeCA.CN=Security", u"KVRPKI:Public Key Certificate");
    ASSERT_EQ(certs.size(), 1u);
    const std::string der = writeFile("ca.der", certs[0]);
    caPem_ = dir_ + "/ca.pem";
    ASSERT_EQ(openssl({"x509", "-inform", "DER", "-in", der, "-out", caPem_}).exit_code, 0);
    const Outcome req = openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", dir_ + "/key.pem",
                                 "-subj", "/CN=www.acme.test/O=ACME", "-outform", "DER", "-out", dir_ + "/req.der"});
    ASSERT_EQ(req.exit_code, 0) << req.err;
    csr_ = readFile(dir_ + "/req.der");
    ASSERT_FALSE(csr_.empty());
  }

  Outcome openssl(std::vector<std::string> args) {
    args.insert(args.begin(), kOpenSSL);
    return runProgram(args);
  }

  // The context's certificate as a PEM file, and its text.
  std::string issuedText(const std::string& name) {
    EXPECT_NE(v_->Cert(), nullptr);
    if (v_->Cert() == nullptr) return "";
    const std::string der = writeFile(name + ".der", std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize()));
    EXPECT_EQ(openssl({"x509", "-inform", "DER", "-in", der, "-out", dir_ + "/" + name + ".pem"}).exit_code, 0);
    const Outcome text = openssl({"x509", "-in", dir_ + "/" + name + ".pem", "-noout", "-text"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    return text.out;
  }

  std::string caPem_;
  std::vector<uint8_t> csr_;
};

TEST_F(CsrTest, IssuedWithNamesKeyUsageAndFurtherExtensions) {
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const uint8_t usage[2] = {0xA0, 0x00};  // digitalSignature, keyEncipherment
  const VRIQ_Extension keyUsage{0, 2, usage};
  const char16_t dns[] = u"www.acme.test";
  const char16_t mail[] = u"pki@acme.test";
  const char16_t dir[] = u"CN=Dir.O=ACME";
  const uint8_t ip[4] = {10, 1, 2, 3};
  const VRIQ_AltName names[] = {{2, sizeof dns - 2, reinterpret_cast<const uint8_t*>(dns)},
                                {7, 4, ip},
                                {1, sizeof mail - 2, reinterpret_cast<const uint8_t*>(mail)},
                                {4, sizeof dir - 2, reinterpret_cast<const uint8_t*>(dir)}};
  const VRIQ_ExtAltNames alt{0, 4, names};
  const VRIQ_ASN1_Extensions eku{0, static_cast<uint32_t>(kEku.size()), kEku.data(), nullptr};
  ASSERT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr_.data(), static_cast<uint32_t>(csr_.size()), nullptr, 8, 0,
                                           now - 60, now + 86400, &keyUsage, nullptr, &alt, nullptr, &eku),
            0);
  const std::string text = issuedText("issued");
  EXPECT_NE(text.find("Subject: CN = www.acme.test, O = ACME"), std::string::npos) << text;
  EXPECT_NE(text.find("DNS:www.acme.test"), std::string::npos) << text;
  EXPECT_NE(text.find("IP Address:10.1.2.3"), std::string::npos) << text;
  EXPECT_NE(text.find("email:pki@acme.test"), std::string::npos) << text;
  EXPECT_NE(text.find("DirName:/CN=Dir/O=ACME"), std::string::npos) << text;
  EXPECT_NE(text.find("Digital Signature, Key Encipherment"), std::string::npos) << text;
  EXPECT_NE(text.find("TLS Web Server Authentication, TLS Web Client Authentication"), std::string::npos) << text;
  EXPECT_NE(text.find("sha256WithRSAEncryption"), std::string::npos) << text;

  // The certificate carries the request's key and chains to the CA.
  const Outcome certKey = openssl({"x509", "-in", dir_ + "/issued.pem", "-noout", "-pubkey"});
  const Outcome reqKey = openssl({"req", "-inform", "DER", "-in", dir_ + "/req.der", "-noout", "-pubkey"});
  ASSERT_EQ(certKey.exit_code, 0);
  EXPECT_EQ(certKey.out, reqKey.out);
  const Outcome verify = openssl({"verify", "-CAfile", caPem_, dir_ + "/issued.pem"});
  EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
}

TEST_F(CsrTest, SubjectGivenReplacesTheRequestsWithOrWithoutALeadingDot) {
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  for (const char16_t* subject : {u"CN=other.O=ACME", u".CN=other.O=ACME"}) {
    SCOPED_TRACE(vriqtest::utf8(subject));
    ASSERT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr_.data(), static_cast<uint32_t>(csr_.size()), subject, 8, 0,
                                             now - 60, now + 86400, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    const std::string text = issuedText("other");
    EXPECT_NE(text.find("Subject: CN = other, O = ACME"), std::string::npos) << text;
  }
}

TEST_F(CsrTest, BrokenRequestSignatureIsRefusedAndLeavesNoCertificate) {
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr_.data(), static_cast<uint32_t>(csr_.size()), nullptr, 8, 0,
                                           now - 60, now + 86400, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  ASSERT_NE(v_->Cert(), nullptr);
  std::vector<uint8_t> broken = csr_;
  broken[broken.size() - 5] ^= 0x01;  // inside the signature bits
  EXPECT_NE(v_->GenerateCertificateFromCSR(kSrv1, broken.data(), static_cast<uint32_t>(broken.size()), nullptr, 8, 0,
                                           now - 60, now + 86400, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(v_->Cert(), nullptr);
  EXPECT_EQ(v_->CertSize(), 0u);
}

// A reply cut short on the way: only what arrived is read, and no certificate is kept.
TEST_F(CsrTest, ShortReplyLeavesNoCertificate) {
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const uint32_t srv1 = serverId(kSrv1);
  for (uint32_t keep : {0u, 6u, 100u}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(c_.KVRTestInjectTruncatedReply(srv1, 4, keep, 1), 0);
    EXPECT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr_.data(), static_cast<uint32_t>(csr_.size()), nullptr, 8, 0,
                                             now - 60, now + 86400, nullptr, nullptr, nullptr, nullptr, nullptr),
              VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(v_->Cert(), nullptr);
  }
}

TEST_F(CsrTest, ArgumentsAndTheContextsRequest) {
  // Neither a request nor one kept in the context.
  EXPECT_EQ(v_->GenerateCertificateFromCSR(kSrv1, nullptr, 0, nullptr, 8, 0, 1, 2, nullptr, nullptr, nullptr,
                                           nullptr, nullptr),
            VRIQ_ERR_NOT_READY);
  EXPECT_EQ(v_->GenerateCertificateFromCSR(nullptr, csr_.data(), 1, nullptr, 8, 0, 1, 2, nullptr, nullptr, nullptr,
                                           nullptr, nullptr),
            VRIQ_ERR_BAD_PARAMETER);
  const uint8_t v[1] = {1};
  const VRIQ_AltName bad{9, 1, v};
  const VRIQ_ExtAltNames alt{1, 1, &bad};
  EXPECT_EQ(v_->GenerateCertificateFromCSR(kSrv1, csr_.data(), static_cast<uint32_t>(csr_.size()), nullptr, 8, 0, 1,
                                           2, nullptr, nullptr, &alt, nullptr, nullptr),
            VRIQ_ERR_UNSUPPORTED);
  // validTo before validFrom is the service's refusal.
  EXPECT_NE(v_->GenerateCertificateFromCSR(kSrv1, csr_.data(), static_cast<uint32_t>(csr_.size()), nullptr, 8, 0,
                                           2000, 1000, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(v_->Cert(), nullptr);
}

}  // namespace
}  // namespace ca_e2e
