// User certificates made through the key-generation server: issued there by the tree's
// CA and written to the user entry by the service, or requested there and signed by the
// signing server, then stored by the library; each checked by openssl verify.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ca_fixture.h"
#include "test_support/child_process.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

class CreateUserTest : public CaTest {
 protected:
  void SetUp() override {
    CaTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(ensureCA().empty());
    const auto certs = octets(u"CN=TreeCA.CN=Security", u"KVRPKI:Public Key Certificate");
    ASSERT_EQ(certs.size(), 1u);
    caPem_ = pem("ca", certs[0]);
    now_ = static_cast<uint32_t>(std::time(nullptr));
  }

  std::u16string newUser() {
    static int next = 0;
    const std::string name = "cu" + std::to_string(next++) + "-" + std::to_string(getpid());
    EXPECT_EQ(vriqtest::Directory::instance().tree().addUser("O=ACME", name, vriqtest::kUserPassword), 0);
    std::u16string dn = u"CN=";
    for (char ch : name) dn.push_back(char16_t(ch));
    return dn + u".O=ACME";
  }

  Outcome openssl(std::vector<std::string> args) {
    args.insert(args.begin(), kOpenSSL);
    return runProgram(args);
  }

  std::string pem(const std::string& name, const std::vector<uint8_t>& der) {
    const std::string in = writeFile(name + ".der", der);
    const std::string out = dir_ + "/" + name + ".pem";
    EXPECT_EQ(openssl({"x509", "-inform", "DER", "-in", in, "-out", out}).exit_code, 0);
    return out;
  }

  void expectVerifies(const std::vector<uint8_t>& der) {
    const Outcome verify = openssl({"verify", "-CAfile", caPem_, pem("user", der)});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  }

  int32_t create(const std::u16string& user, const char16_t* signing, const char16_t* nickname, uint32_t flags) {
    return v_->CreateUserCertificate(kSrv1, signing, user.c_str(), nickname, 1, 2048, u"CN=u.O=ACME", 8, 0,
                                     now_ - 60, now_ + 86400, flags, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  std::vector<uint8_t> listed(uint32_t i) {
    const uint8_t* p = v_->UserCert(i);
    return p != nullptr ? std::vector<uint8_t>(p, p + v_->UserCertSize(i)) : std::vector<uint8_t>();
  }

  std::string caPem_;
  uint32_t now_ = 0;
};

TEST_F(CreateUserTest, IssuedByTheKeyGenerationServerThenSignedElsewhere) {
  const std::u16string user = newUser();
  // The signing path stores with the replacing store, which needs a record attribute.
  EXPECT_EQ(create(user, kSrv1, u"First", 0x4), VRIQ_ERR_NO_CERT_INFO);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  expectVerifies(listed(0));

  ASSERT_EQ(create(user, nullptr, u"Mail", 0), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  const auto issued = listed(0);
  EXPECT_EQ(std::u16string(v_->UserCertNickName(0)), u"Mail");
  EXPECT_EQ(v_->UserCertStatus(0), 0u);
  EXPECT_EQ(v_->UserCertVendorID(0), 3u);
  expectVerifies(issued);
  const auto onEntry = octets(user.c_str(), UA_USER_CERTIFICATE);
  ASSERT_EQ(onEntry.size(), 1u);
  EXPECT_EQ(onEntry[0], issued);
  ASSERT_EQ(v_->ReadUserCertificate(u"mail", user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(listed(0), issued);
  EXPECT_EQ(v_->UserCertStatus(0), 4u);
  EXPECT_EQ(v_->UserCertVendorID(0), 3u);
  EXPECT_EQ(create(user, nullptr, u"MAIL", 0), VRIQ_ERR_NICKNAME_IN_USE);
  EXPECT_EQ(v_->NumberOfUserCerts(), 0u);

  ASSERT_EQ(create(user, kSrv1, u"Sign", 0x4), 0);
  const auto signedCert = listed(0);
  expectVerifies(signedCert);
  EXPECT_NE(v_->CSR(), nullptr);
  ASSERT_EQ(v_->ReadUserCertificate(u"Sign", user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(listed(0), signedCert);
  EXPECT_EQ(v_->UserCertStatus(0), 4u);

  ASSERT_EQ(v_->ReadAllNickNames(user.c_str()), 0);
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < v_->NumberOfNickNames(); ++i) names.push_back(v_->NickName(i));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"First", u"Mail", u"Sign"}));

  ASSERT_EQ(v_->DeleteUserCertificate(user.c_str(), u"mail", 0), 0);
  ASSERT_EQ(v_->ReadAllNickNames(user.c_str()), 0);
  EXPECT_EQ(v_->NumberOfNickNames(), 2u);
  EXPECT_EQ(v_->mCaConn, -1);
  EXPECT_EQ(v_->mServerConn, -1);
}

// The name that ends the Create KeyPair reply is not read: a reply cut just after the
// key pair block gives the certificate all the same. The service names the reply after the
// nickname; consecutive certificates for one subject have one length, which the first shows.
TEST_F(CreateUserTest, ReplyWithoutItsTrailingNameGivesTheCertificate) {
  const std::u16string user = newUser();
  ASSERT_EQ(create(user, nullptr, u"Probe", 0), 0);
  const size_t length = listed(0).size();
  ASSERT_GT(length, 0u);
  const uint32_t block = uint32_t(4 + (length + 3) / 4 * 4 + 4 + 4);  // length A, A and pad, B, count
  ASSERT_EQ(c_.KVRTestInjectTruncatedReply(serverId(kSrv1), 3, 4 + block, 1), 0);
  ASSERT_EQ(create(user, nullptr, u"Cut01", 0), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  ASSERT_EQ(listed(0).size(), length) << "the cut assumed the probe's length";
  expectVerifies(listed(0));
  EXPECT_EQ(std::u16string(v_->UserCertNickName(0)), u"Cut01");
}

// The request as sent, written by hand: version 3 without an extension list, the public key
// flags unchanged, key pair type 2, the subject with a dot put in front, the four default
// records (security attribute 0x200), the user DN and the nickname each padded.
TEST_F(CreateUserTest, TheRequestAsSentAndAServiceRefusalReturnedAtOnce) {
  const std::u16string user = newUser();
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, 3, 1), 0);
  ASSERT_EQ(c_.KVRTestInjectCode(srv1, 3, VRIQ_ERR_UNSUPPORTED, 1), 0);
  EXPECT_EQ(create(user, nullptr, u"abc", 0x4000), VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(v_->NumberOfUserCerts(), 0u);
  EXPECT_EQ(v_->mServerConn, -1);
  const auto got = recorded(srv1, 3);
  ASSERT_EQ(got.size(), 1u);  // not sent again one version lower
  Bytes head;
  head.u32(3).u32(1).u32(2048).u32(2).u32(0).u32(0x4000).u32(8).u32(0).u32(now_ - 60).u32(now_ + 86400);
  head.str(u".CN=u.O=ACME");  // 2 + 24 + 2 bytes: ends at 68, no pad
  head.u32(1).u32(0).u32(1).u32(0).u32(1).u32(0).u32(0x200).u32(0);
  head.str(user);
  while (head.size() % 4) head.zeros(1);
  head.str(u"abc");
  while (head.size() % 4) head.zeros(1);
  ASSERT_GE(got[0].size(), head.size());
  for (size_t i = 0; i < head.size(); ++i) ASSERT_EQ(got[0][i], head.get()[i]) << "at byte " << i;
}

TEST_F(CreateUserTest, ArgumentChecksComeFirst) {
  const std::u16string user = newUser();
  EXPECT_EQ(create(user, nullptr, nullptr, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(create(user, u"", u"n", 0x4), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(create(user, nullptr, u"n", 0x4), VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace
}  // namespace ca_e2e
