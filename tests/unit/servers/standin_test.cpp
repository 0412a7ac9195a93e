/*
 * Runs the library against the simulated server's own PKI and address services instead of a canned
 * reply. The client's test controls set what SRV1 reports, inject error codes or cut replies
 * short, and record requests; the tests then compare what the context holds with what was set. The
 * controls act on the server rather than on a context, so the fixture resets them both before and
 * after each test. Without these controls in the client the tests are skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_harness.h"

namespace vriqtest {
namespace {

// The server's own PKI service answers: what the library reads is what the server reports.
class StandInTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    // The skip leaves SetUp at once, with srv1_ still 0 and v_ empty. TearDown runs all the same,
    // hence its own test of the pointer.
    if (c_.KVRTestSetPkiConfig == nullptr) GTEST_SKIP() << "client without test controls";
    srv1_ = Directory::instance().tree().entryId("CN=SRV1.OU=Servers.O=ACME");
    ASSERT_NE(srv1_, 0u);
    c_.KVRTestResetControls();
    v_ = adminContext();
  }
  void TearDown() override {
    if (c_.KVRTestSetPkiConfig != nullptr) {
      // The directory is a shared instance, so injected faults and the test's configuration are
      // taken off SRV1 before other tests use it.
      c_.KVRTestResetControls();
      c_.KVRTestSetPkiConfig(srv1_, nullptr);
    }
    v_.reset();
    DirectoryTest::TearDown();
  }
  Controls c_;
  uint32_t srv1_ = 0;
  std::unique_ptr<VRIQ> v_;
};

TEST_F(StandInTest, ServerInformationAsTheServerReportsIt) {
  KVR_PkiConfig config{};
  // The lowest version that types 2 and 3 accept; type 1 is content with 0x10000.
  config.version = 0x10005;
  config.keyGenerationAlgorithms = 0b1010;
  config.signingAlgorithms = 0x1C;
  // The bit of value 2 makes types 2 and 3 end with the third validity pair, 3000 to 3001, while
  // type 1 keeps the first, 1000 to 1001.
  config.caState = 2;
  for (int i = 0; i < 3; ++i) {
    config.validFrom[i] = 1000u * (i + 1);
    config.validTo[i] = 1000u * (i + 1) + 1;
  }
  // The index is the number of the algorithm's bit: entry 1 belongs to 0b0010 and entry 3 to
  // 0b1000, the two bits set in keyGenerationAlgorithms.
  config.maxKeyEncryptKeySize[1] = 2048;
  config.maxKeyEncryptKeySize[3] = 4096;
  config.maxSigningKeySize[1] = 1024;
  config.maxSigningKeySize[3] = 3072;
  config.maxDataEncryptKeySize[1] = 128;
  config.maxDataEncryptKeySize[3] = 256;
  ASSERT_EQ(c_.KVRTestSetPkiConfig(srv1_, &config), 0);

  const struct {
    uint32_t type;
    uint32_t from;
  } cases[] = {{1, 1000}, {2, 3000}, {3, 3000}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.type);
    uint32_t version = 0;
    ASSERT_EQ(v_->GetServerInfo(kSrv1, t.type, &version), 0);
    EXPECT_EQ(version, 0x10005u);
    EXPECT_EQ(v_->MaxValidFromTime(), t.from);
    EXPECT_EQ(v_->MaxValidToTime(), t.from + 1);
    EXPECT_EQ(v_->CAOperational(), 2u);
    uint32_t kek = 0, sign = 0, data = 0;
    EXPECT_EQ(v_->GetMaxKeyEncryptKeySize(0b1000, &kek), 0);
    EXPECT_EQ(v_->GetMaxSigningKeySize(0b0010, &sign), 0);
    EXPECT_EQ(v_->GetMaxDataEncryptKeySize(0b1000, &data), 0);
    EXPECT_EQ(kek, 4096u);
    EXPECT_EQ(sign, 1024u);
    EXPECT_EQ(data, 256u);
    EXPECT_EQ(v_->GetMaxSigningKeySize(0b0100, &sign), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
  }

  // One below the minimum for type 2 but still enough for type 1, so the same server passes one
  // call and fails the other.
  config.version = 0x10004;
  ASSERT_EQ(c_.KVRTestSetPkiConfig(srv1_, &config), 0);
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 2), VRIQ_ERR_VERSION_MISMATCH);
}

TEST_F(StandInTest, RequestFailedIsAskedAgainWithPingOptionZero) {
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, KVR_TEST_VERB_PING, 1), 0);
  // The code is injected for one ping only, so the repeat reaches the real service and succeeds.
  ASSERT_EQ(c_.KVRTestInjectCode(srv1_, KVR_TEST_VERB_PING, KVR_ERR_REQUEST_FAILED, 1), 0);
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
  uint32_t count = 0;
  ASSERT_EQ(c_.KVRTestRecordedRequestCount(srv1_, KVR_TEST_VERB_PING, &count), 0);
  ASSERT_EQ(count, 2u);
  std::vector<uint8_t> second(9);
  uint32_t length = 0;
  // Requests are numbered from 0, so 1 is the repeat. Its ping option word is 0 and the mask is
  // again 0x9EF.
  ASSERT_EQ(c_.KVRTestRecordedRequest(srv1_, KVR_TEST_VERB_PING, 1, 9, second.data(), &length), 0);
  EXPECT_EQ(second, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0xEF, 0x09, 0, 0}));
}

TEST_F(StandInTest, TruncatedServerInformationIsRefused) {
  // 3 bytes end inside the mask word, 8 bytes end right after the version.
  for (uint32_t keep : {0u, 3u, 8u, 40u}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(c_.KVRTestInjectTruncatedReply(srv1_, KVR_TEST_VERB_PING, keep, 1), 0);
    EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(v_->mMaxKeyEncryptKeySizes, nullptr);
  }
  // Each cut held for a single reply, and a refused one does not spoil the context for the next
  // read.
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
}

TEST_F(StandInTest, AddressesTheServerReports) {
  uint32_t count = 0;
  ASSERT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), 0);
  ASSERT_EQ(count, 2u);
  uint16_t length = 0, names = 0;
  const uint8_t* bytes = nullptr;
  const char16_t* text = nullptr;
  const char16_t* dns = nullptr;
  // Index 0 is the second address the server gives.
  ASSERT_EQ(v_->GetServerIPAddress(0, &length, &bytes, &text, &names), 0);
  EXPECT_EQ(length, 16);
  // The text is written byte by byte in hex without leading zeros, 16 groups for 16 bytes, not in
  // the usual IPv6 form of 16-bit groups.
  EXPECT_EQ(std::u16string(text), u"fe:80:0:0:0:0:0:0:0:0:0:0:0:0:0:1");
  ASSERT_EQ(names, 2);
  // GetServerDNSName takes an index into the names of the address last picked with
  // GetServerIPAddress. Name 0 is srv1-v6.acme.test here and srv1.acme.test once address 1 is
  // picked below, so the order of these calls matters.
  ASSERT_EQ(v_->GetServerDNSName(0, &dns), 0);
  EXPECT_EQ(std::u16string(dns), u"srv1-v6.acme.test");
  ASSERT_EQ(v_->GetServerDNSName(1, &dns), 0);
  EXPECT_EQ(std::u16string(dns), u"alt.acme.test");
  ASSERT_EQ(v_->GetServerIPAddress(1, &length, &bytes, &text, &names), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), (std::vector<uint8_t>{10, 1, 2, 3}));
  EXPECT_EQ(std::u16string(text), u"10.1.2.3");
  ASSERT_EQ(v_->GetServerDNSName(0, &dns), 0);
  EXPECT_EQ(std::u16string(dns), u"srv1.acme.test");

  ASSERT_EQ(v_->GetServerIPAndDNSInfo(kSrv2, &count), 0);
  ASSERT_EQ(count, 1u);
  // The length and bytes outputs may be null when just the text and the name count are wanted.
  ASSERT_EQ(v_->GetServerIPAddress(0, nullptr, nullptr, &text, &names), 0);
  EXPECT_EQ(std::u16string(text), u"10.1.2.4");
  EXPECT_EQ(names, 0);
}

TEST_F(StandInTest, TruncatedAddressRepliesAreRefused) {
  for (uint32_t keep : {0u, 5u, 12u, 30u}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(c_.KVRTestInjectTruncatedReply(srv1_, 14, keep, 1), 0);
    uint32_t count = 0;
    EXPECT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), VRIQ_ERR_BAD_PARAMETER);
    // The server connection is closed on the failure path too.
    EXPECT_EQ(v_->mServerConn, -1);
  }
  ASSERT_EQ(c_.KVRTestInjectCode(srv1_, 14, KVR_ERR_NO_ACCESS, 1), 0);
  uint32_t count = 0;
  // An error from the server comes back unchanged, unlike a short reply, which turns into a bad
  // parameter.
  EXPECT_EQ(v_->GetServerIPAndDNSInfo(kSrv1, &count), KVR_ERR_NO_ACCESS);
}

}  // namespace
}  // namespace vriqtest
