// Get Certificates through the library and the stand-in's service: the flag rules, the
// request bytes, and what lands in the context for the CA and for a server's key material.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ca_fixture.h"
#include "kvr/zqc.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

constexpr uint32_t kVerbGetCertificates = 5;
constexpr char16_t kCa[] = u"CN=TreeCA.CN=Security";

class RetrievalTest : public CaTest {
 protected:
  void SetUp() override {
    CaTest::SetUp();
    if (IsSkipped()) return;
    serverCertificate(u"Fetch Me", u"CN=fetch.acme.test.O=ACME");
    if (HasFatalFailure()) return;
    caCert_ = octets(kCa, u"KVRPKI:Public Key Certificate").at(0);
  }
  std::vector<uint8_t> caCert_;
};

TEST_F(RetrievalTest, FlagCombinationsRefusedBeforeSending) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbGetCertificates, 1), 0);
  for (uint32_t flags : {0x06u, 0x14u, 0x12u, 0x08u, 0x00u, 0x100u}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(v_->GetCertificates(kSrv1, kCa, flags), VRIQ_ERR_BAD_PARAMETER);
  }
  EXPECT_EQ(v_->GetCertificates(nullptr, kCa, 1), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->GetCACertificates(kCa, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_TRUE(recorded(srv1, kVerbGetCertificates).empty());
}

// A counted string holds 65,535 units at most: one more is refused, and nothing is sent.
TEST_F(RetrievalTest, ObjectDNLongerThanACountedStringRefusedBeforeSending) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbGetCertificates, 1), 0);
  const std::u16string dn(65536, u'x');
  EXPECT_EQ(v_->GetCertificates(kSrv1, dn.c_str(), 0x01), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_TRUE(recorded(srv1, kVerbGetCertificates).empty());
  EXPECT_EQ(v_->ObjectCertSize(), 0u);
}

// Version 0, the flags cut to 0x17, the DN as a counted string without padding.
TEST_F(RetrievalTest, RequestBytes) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbGetCertificates, 1), 0);
  ASSERT_EQ(v_->GetCertificates(kSrv1, kCa, 0x101), 0);
  Bytes want;
  want.u32(0).u32(0x01).str(kCa);
  const auto got = recorded(srv1, kVerbGetCertificates);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], want.get()) << toHex(got[0]);
}

TEST_F(RetrievalTest, WhatTheContextHolds) {
  const std::u16string kmo = u"CN=Fetch Me - SRV1.OU=Servers.O=ACME";
  const auto kmoCert = octets(kmo.c_str(), u"KVRPKI:Public Key Certificate").at(0);

  ASSERT_EQ(v_->GetCACertificates(kCa, 0x10), 0);
  ASSERT_NE(v_->SelfSignedCert(), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(v_->SelfSignedCert(), v_->SelfSignedCert() + v_->SelfSignedCertSize()), caCert_);
  EXPECT_EQ(v_->NumberOfChainCerts(), 0u);

  // 0x01 with 0x10: the one leading certificate is the self-signed one.
  ASSERT_EQ(v_->GetCACertificates(kCa, 0x11), 0);
  EXPECT_EQ(v_->ObjectCert(), nullptr);
  EXPECT_NE(v_->SelfSignedCert(), nullptr);

  ASSERT_EQ(v_->GetServerCertificates(kSrv1, u"fetch me", 0x01), 0);
  ASSERT_NE(v_->ObjectCert(), nullptr);
  const std::vector<uint8_t> got(v_->ObjectCert(), v_->ObjectCert() + v_->ObjectCertSize());
  EXPECT_EQ(got, kmoCert);
  const std::string ca = writeFile("ca.der", caCert_), leaf = writeFile("leaf.der", got);
  const std::string caPem = dir_ + "/ca.pem", leafPem = dir_ + "/leaf.pem";
  ASSERT_EQ(runProgram({kOpenSSL, "x509", "-inform", "DER", "-in", ca, "-out", caPem}).exit_code, 0);
  ASSERT_EQ(runProgram({kOpenSSL, "x509", "-inform", "DER", "-in", leaf, "-out", leafPem}).exit_code, 0);
  EXPECT_EQ(runProgram({kOpenSSL, "verify", "-CAfile", caPem, leafPem}).exit_code, 0);

  // The chain: one value {root, position 1, the CA}.
  ASSERT_EQ(v_->GetServerCertificates(kSrv1, u"FETCH ME", 0x02), 0);
  ASSERT_EQ(v_->NumberOfChainCerts(), 1u);
  const uint8_t* first = v_->ChainCert(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(first, first + v_->ChainCertSize()), caCert_);
  EXPECT_EQ(v_->RootCertIndex(), 0u);
  EXPECT_NE(v_->ObjectCert(), nullptr);  // 0x02 leaves the object's certificate alone

  EXPECT_EQ(v_->GetServerCertificates(kSrv1, u"Nobody Here", 0x01), VRIQ_ERR_NAME_NOT_FOUND);
  // A failure clears the object's certificate and the chain.
  EXPECT_NE(v_->GetCertificates(kSrv1, u"CN=Missing.O=ACME", 0x01), 0);
  EXPECT_EQ(v_->ObjectCert(), nullptr);
  EXPECT_EQ(v_->NumberOfChainCerts(), 0u);
}

// The service reads each attribute with the caller's rights.
TEST_F(RetrievalTest, CallerNeedsReadOnTheAttributes) {
  kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
  const char user[] = "CN=fetcher.O=ACME";
  ASSERT_EQ(t.addUser("O=ACME", "fetcher", vriqtest::kUserPassword), 0);
  VRIQ fetcher;
  ASSERT_EQ(fetcher.SetTreeName(vriqtest::kTree), 0);
  ASSERT_EQ(fetcher.DSLogin(u"CN=fetcher.O=ACME", vriqtest::kUserPassword), 0);
  const char16_t kmo[] = u"CN=Fetch Me - SRV1.OU=Servers.O=ACME";
  EXPECT_EQ(fetcher.GetCertificates(kSrv1, kmo, 0x01), KVR_ERR_NO_ACCESS);
  EXPECT_EQ(fetcher.ObjectCert(), nullptr);
  ASSERT_EQ(t.grant("CN=Fetch Me - SRV1.OU=Servers.O=ACME", "KVRPKI:Public Key Certificate", user, KVR_ATTR_READ), 0);
  EXPECT_EQ(fetcher.GetCertificates(kSrv1, kmo, 0x01), 0);
  EXPECT_NE(fetcher.ObjectCert(), nullptr);
  EXPECT_EQ(fetcher.GetCertificates(kSrv1, kmo, 0x02), KVR_ERR_NO_ACCESS);  // the chain is not granted
}

}  // namespace
}  // namespace ca_e2e
