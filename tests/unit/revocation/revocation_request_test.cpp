/*
 * Checks the exact bytes RevokeCertificate and IssueCRL send to a PKI service and how they turn
 * its replies into return codes. RecordedTest uses the client's test controls to capture request
 * payloads and inject service codes, while ReplyTest queues complete replies in FakePki. Both work
 * through an administrator context whose mCaConn must be back at -1 after a call, which shows the
 * CA connection was closed. Recordings and queued answers accumulate, so table-driven tests reset
 * them before each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_harness.h"
#include "fake_pki.h"

namespace vriqtest {
namespace {


constexpr uint32_t kRevoke = 15;
constexpr uint32_t kIssue = 16;
// An object whose "Host Server" is SRV1 stands for the CA here.
constexpr const char16_t* kCaObject = kVolume;

using Bytes = std::vector<uint8_t>;

// Joins the parts in order, so that an expected request can be written field by field.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What SRV1's PKI service was sent, recorded by the stand-in.
class RecordedTest : public DirectoryTest {
 protected:
  // Skipping here leaves v_ null and still runs TearDown, which is why TearDown tests the control
  // pointer again before calling it.
  void SetUp() override {
    DirectoryTest::SetUp();
    if (c_.KVRTestRecordRequests == nullptr) GTEST_SKIP() << "client without test controls";
    srv1_ = Directory::instance().tree().entryId("CN=SRV1.OU=Servers.O=ACME");
    c_.KVRTestResetControls();
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kRevoke, 1), 0);
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kIssue, 1), 0);
    // The service's own answer is not what these tests look at.
    ASSERT_EQ(c_.KVRTestInjectCode(srv1_, kRevoke, VRIQ_ERR_FAILURE, 0), 0);
    v_ = adminContext();
  }
  void TearDown() override {
    if (c_.KVRTestResetControls != nullptr) c_.KVRTestResetControls();
    // The context is destroyed before the base class takes down the directory it was logged in to.
    v_.reset();
    DirectoryTest::TearDown();
  }
  std::vector<Bytes> recorded(uint32_t verb) { return c_.recorded(srv1_, verb); }
  Controls c_;
  uint32_t srv1_ = 0;
  std::unique_ptr<VRIQ> v_;
};

// The payload is a zero word, the three numbers passed to the call, the comment, the certificate
// length, the certificate padded to a multiple of four, and a closing zero word. A comment is a
// 16-bit count of units without the terminator, then the units and a 16-bit zero, again padded to
// four. The 5-byte certificate therefore takes three bytes of padding, while the 600-byte one
// (0x0258, sent as 58 02 00 00) takes none.
TEST_F(RecordedTest, RevokeCertificateBytes) {
  const Bytes cert5 = {0x30, 0x03, 0x02, 0x01, 0x07};  // not a multiple of 4
  Bytes cert600(600);
  // Neighbouring bytes differ in this pattern, so a shifted or shortened copy would not compare
  // equal.
  for (size_t i = 0; i < cert600.size(); ++i) cert600[i] = static_cast<uint8_t>(i * 7 + 1);
  const Bytes numbers = {0, 0, 0, 0, 1, 0, 0, 0, 0x10, 0x32, 0x54, 0x76, 0, 0, 0, 0};  // 0, 1, 0x76543210, 0
  const struct {
    const char* name;
    const char16_t* comment;
    const Bytes& cert;
    Bytes expected;
  } cases[] = {
      // No comment: four zero bytes in its place and four more after the certificate.
      {"no comment", nullptr, cert5,
       cat({numbers, {0, 0, 0, 0}, {5, 0, 0, 0}, cert5, {0, 0, 0}, {0, 0, 0, 0}})},
      // Three units: 2 + 6 + 2 bytes, padded by two.
      {"odd comment", u"key", cert5,
       cat({numbers, {3, 0, 'k', 0, 'e', 0, 'y', 0, 0, 0, 0, 0}, {5, 0, 0, 0}, cert5, {0, 0, 0}, {0, 0, 0, 0}})},
      {"even comment, long certificate", u"lo", cert600,
       cat({numbers, {2, 0, 'l', 0, 'o', 0, 0, 0}, {0x58, 2, 0, 0}, cert600, {0, 0, 0, 0}})},
      {"non-ASCII comment", u"\u00e9\u4e2d", cert5,
       cat({numbers, {2, 0, 0xE9, 0, 0x2D, 0x4E, 0, 0}, {5, 0, 0, 0}, cert5, {0, 0, 0}, {0, 0, 0, 0}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset drops the previous case's recording together with the controls themselves, so
    // recording and the injected code must be set up again.
    ASSERT_EQ(c_.KVRTestResetControls(), 0);
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kRevoke, 1), 0);
    ASSERT_EQ(c_.KVRTestInjectCode(srv1_, kRevoke, VRIQ_ERR_FAILURE, 0), 0);
    // The marker shows that the output is left alone when the service reports a failure.
    uint32_t result = 0xAAAA;
    EXPECT_EQ(v_->RevokeCertificate(kCaObject, 0, c.cert.data(), static_cast<uint32_t>(c.cert.size()), 1,
                                    0x76543210, 0, c.comment, &result),
              VRIQ_ERR_FAILURE);  // the service's code, unchanged
    EXPECT_EQ(result, 0xAAAAu);
    const auto sent = recorded(kRevoke);
    ASSERT_EQ(sent.size(), 1u);  // no fallback
    EXPECT_EQ(sent[0], c.expected);
    EXPECT_EQ(v_->mCaConn, -1);  // closed again
  }
}

TEST_F(RecordedTest, IssueCRLBytesAndTheVersionZeroFallback) {
  ASSERT_EQ(c_.KVRTestInjectCode(srv1_, kIssue, VRIQ_ERR_FAILURE, 1), 0);
  EXPECT_EQ(v_->IssueCRL(kCaObject, 0x01020304), VRIQ_ERR_FAILURE);
  // "CN=VOL1.O=ACME": 14 units, 2 + 28 + 2 = 32 bytes, no padding.
  Bytes caName = {14, 0};
  // The name is plain ASCII, so the high byte of each UTF-16 unit is zero.
  for (char16_t u : std::u16string(kCaObject)) caName.insert(caName.end(), {static_cast<uint8_t>(u), 0});
  caName.insert(caName.end(), {0, 0});
  auto sent = recorded(kIssue);
  ASSERT_EQ(sent.size(), 1u);
  // Version 1 comes first, then the number from the call in little-endian order: 0x01020304 is
  // sent as 4, 3, 2, 1.
  EXPECT_EQ(sent[0], cat({{1, 0, 0, 0, 4, 3, 2, 1}, caName}));

  // A service that takes version 0 only: -1222, then 8 bytes of version 0.
  ASSERT_EQ(c_.KVRTestResetControls(), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kIssue, 1), 0);
  ASSERT_EQ(c_.KVRTestCapVersion(srv1_, kIssue, 0), 0);
  (void)v_->IssueCRL(kCaObject, 7);
  sent = recorded(kIssue);
  ASSERT_EQ(sent.size(), 2u);
  // The first attempt is the version 1 form of 40 bytes. The second keeps the caller's 7 but has
  // no room for the CA name, so a version 0 service does not receive it.
  EXPECT_EQ(sent[0].size(), 8u + 32u);
  EXPECT_EQ(sent[1], (Bytes{0, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(v_->mCaConn, -1);
}

// Each of these calls must fail on the client's side, which the two empty recordings confirm.
TEST_F(RecordedTest, RefusalsBeforeTheWire) {
  const Bytes cert = {0x30, 0x00};
  uint32_t result = 0;
  EXPECT_EQ(v_->RevokeCertificate(kCaObject, 0, nullptr, 4, 0, 0, 0, nullptr, &result), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->RevokeCertificate(kCaObject, 0, cert.data(), 0, 0, 0, 0, nullptr, &result), VRIQ_ERR_BAD_PARAMETER);
  // The comment's length travels as a 16-bit count, at most 65535, and 70000 units do not fit in
  // it.
  const std::u16string longComment(70000, u'x');
  EXPECT_EQ(v_->RevokeCertificate(kCaObject, 0, cert.data(), 2, 0, 0, 0, longComment.c_str(), &result),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->RevokeCertificate(kAdmin, 0, cert.data(), 2, 0, 0, 0, nullptr, &result),
            KVR_ERR_ATTRIBUTE_NOT_FOUND);  // no host server
  EXPECT_EQ(v_->IssueCRL(u"CN=nothing.O=ACME", 0), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_TRUE(recorded(kRevoke).empty());
  EXPECT_TRUE(recorded(kIssue).empty());
  EXPECT_EQ(v_->mCaConn, -1);

  // Nonzero flags: no directory access at all, even with the client unbound.
  Directory::instance().unbind();
  EXPECT_EQ(v_->RevokeCertificate(kCaObject, 1, cert.data(), 2, 0, 0, 0, nullptr, &result), VRIQ_ERR_UNSUPPORTED);
  // The directory must be bound again before the calls below, so that their refusal can only come
  // from the context not being ready.
  Directory::instance().bind();
  v_->mContextReady = 0;
  EXPECT_EQ(v_->RevokeCertificate(kCaObject, 0, cert.data(), 2, 0, 0, 0, nullptr, &result), VRIQ_ERR_NOT_READY);
  EXPECT_EQ(v_->IssueCRL(kCaObject, 0), VRIQ_ERR_NOT_READY);
  // The flag is restored so that TearDown destroys the context in its normal state.
  v_->mContextReady = 1;
}

// Replies as a PKI service gives them.
class ReplyTest : public FakePkiTest {};

TEST_F(ReplyTest, RevokeCertificateReplies) {
  const Bytes cert = {0x30, 0x00};
  // A good reply is a version word of 0 and a result word. Both must be present, and the result
  // reaches the caller only when the call succeeds; otherwise the 0xAA set beforehand stays.
  // VRIQ_ERR_UNSUPPORTED is passed on after a single request, unlike in IssueCRL.
  const struct {
    const char* name;
    int32_t code;
    Bytes payload;
    int32_t rc;
    uint32_t result;
  } cases[] = {
      {"newly revoked", 0, LittleEndian{}.u32(0).u32(0).bytes, 0, 0},
      {"already revoked", 0, LittleEndian{}.u32(0).u32(1).bytes, 0, 1},
      {"other version", 0, LittleEndian{}.u32(1).u32(0).bytes, VRIQ_ERR_VERSION_MISMATCH, 0xAA},
      {"version only", 0, LittleEndian{}.u32(0).bytes, VRIQ_ERR_BAD_PARAMETER, 0xAA},
      {"empty", 0, {}, VRIQ_ERR_BAD_PARAMETER, 0xAA},
      {"service refuses", KVR_ERR_NO_ACCESS, {}, KVR_ERR_NO_ACCESS, 0xAA},
      {"unsupported: no fallback", VRIQ_ERR_UNSUPPORTED, {}, VRIQ_ERR_UNSUPPORTED, 0xAA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePki::reset();
    FakePki::answers.push_back({c.code, c.payload});
    uint32_t result = 0xAA;
    EXPECT_EQ(v_->RevokeCertificate(kCaObject, 0, cert.data(), 2, 4, 0, 0, nullptr, &result), c.rc);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(FakePki::requests.size(), 1u);
  }
  // No output wanted: the version is still checked.
  FakePki::reset();
  FakePki::answers.push_back({0, LittleEndian{}.u32(0).u32(1).bytes});
  EXPECT_EQ(v_->RevokeCertificate(kCaObject, 0, cert.data(), 2, 4, 0, 0, nullptr, nullptr), 0);
}

TEST_F(ReplyTest, IssueCRLReplies) {
  // The version in a reply must equal that of the request it answers: 0 is accepted after the
  // fallback but is a mismatch for the version 1 request. Only VRIQ_ERR_UNSUPPORTED leads to a
  // second request, and a second failure ends the call. The version word alone is a sufficient
  // reply here, whereas RevokeCertificate needs two words.
  const struct {
    const char* name;
    std::vector<FakePki::Answer> answers;
    int32_t rc;
    size_t requests;
  } cases[] = {
      {"version 1", {{0, LittleEndian{}.u32(1).u32(0).bytes}}, 0, 1},
      {"version word alone", {{0, LittleEndian{}.u32(1).bytes}}, 0, 1},
      {"version 0 to a version 1 request", {{0, LittleEndian{}.u32(0).bytes}}, VRIQ_ERR_VERSION_MISMATCH, 1},
      {"fallback answered 0", {{VRIQ_ERR_UNSUPPORTED, {}}, {0, LittleEndian{}.u32(0).bytes}}, 0, 2},
      {"fallback answered 1", {{VRIQ_ERR_UNSUPPORTED, {}}, {0, LittleEndian{}.u32(1).bytes}},
       VRIQ_ERR_VERSION_MISMATCH, 2},
      {"fallback fails too", {{VRIQ_ERR_UNSUPPORTED, {}}, {VRIQ_ERR_UNSUPPORTED, {}}}, VRIQ_ERR_UNSUPPORTED, 2},
      {"other failure: no fallback", {{KVR_ERR_NO_ACCESS, {}}}, KVR_ERR_NO_ACCESS, 1},
      {"empty reply", {{0, {}}}, VRIQ_ERR_BAD_PARAMETER, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePki::reset();
    // Answers are taken from the front of the queue, so the first serves the version 1 request and
    // the second the fallback.
    for (const auto& a : c.answers) FakePki::answers.push_back(a);
    EXPECT_EQ(v_->IssueCRL(kCaObject, 3), c.rc);
    EXPECT_EQ(FakePki::requests.size(), c.requests);
    EXPECT_EQ(v_->mCaConn, -1);
  }
}

}  // namespace
}  // namespace vriqtest
