// A nickname in use given a new key: the key the service keeps, the certificate the nickname
// finds and the PKCS#12 file the user exports belong together afterwards, and one info
// record holds the nickname. The user's export runs in a second program on the store file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "key_export_fixture.h"
#include "kvr/zqc.h"
#include "test_support/child_process.h"
#include "user/records/info_record.h"

namespace key_export_e2e {
namespace {

constexpr char16_t kNickname[] = u"Signatur";
constexpr uint32_t kSkipNicknameCheck = 0x4000;
constexpr uint32_t kSignElsewhere = 0x4;

class NicknameReplaceTest : public KeyExportTest {
 protected:
  // The info records of the user that hold the nickname, read as the administrator.
  int recordsOf(const std::u16string& user, const char16_t* nickname) {
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    EXPECT_EQ(ZQCDuplicateContext(static_cast<KVR_CONTEXT>(v_->mContext), &c), 0);
    EXPECT_EQ(ZQCResolveName(c, 0x44, user.c_str()), 0);
    const char16_t* attributes[] = {u"KVRPKI:userCertificateInfo", nullptr};
    KVR_ReadRequest request{};
    request.attributes = attributes;
    std::vector<uint8_t> buffer(65536);
    uint32_t count = 0;
    int held = 0;
    while (ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, 65536, 65536, buffer.data(), &count) == 0 && count != 0) {
      const auto* records = reinterpret_cast<const KVR_Value*>(buffer.data());
      for (uint32_t i = 0; i < count; ++i) {
        const auto* path = static_cast<const KVR_Path*>(records[i].value);
        std::u16string units(path->path);
        std::vector<uint8_t> bytes;
        vriq::user::InfoRecord r;
        if (vriq::user::unpackInfoRecord(units.c_str(), units.size(), 2 * units.size(), bytes) == 0 &&
            vriq::user::parseInfoRecord(bytes.data(), bytes.size(), r) == 0 &&
            vriq::user::recordIsNickname(r, nickname))
          ++held;
      }
    }
    ZQCFreeContext(c);
    return held;
  }

  // The user's export and the certificate the nickname finds, made by the probe program.
  struct Probed {
    Outcome run;
    std::vector<uint8_t> pfx, certificate;
  };
  Probed probe(const std::u16string& user, const char16_t* nickname) {
    Probed p;
    const std::string prefix = pathOf("probe");
    const char* db = std::getenv("KVR_TREE_DB");
    EXPECT_NE(db, nullptr);
    p.run = runProgram({std::string(VRIQ_BUILD_DIR) + "/tests/user_key_probe", "ACME", vriqtest::utf8(user.c_str()),
                        vriqtest::utf8(nickname), prefix},
                       std::string(vriqtest::kUserPassword) + "\n" + kPassword.utf8 + "\n",
                       {std::string("KVR_TREE_DB=") + (db ? db : "")});
    p.pfx = readFile(prefix + ".p12");
    p.certificate = readFile(prefix + ".der");
    return p;
  }
};

// Both roads that give a nickname in use a new key: a PKCS#12 import by the administrator,
// and a new certificate with the nickname check skipped (issued where the key is made, or
// signed elsewhere and stored by the library).
TEST_F(NicknameReplaceTest, ANewKeyUnderANicknameInUseReplacesItsCertificateAndItsOneRecord) {
  struct Road {
    const char* name;
    std::function<int32_t(const std::u16string& user, std::vector<uint8_t>& newCertificate)> replace;
    bool firstCertificateGoes;  // the library's replacing store leaves the old value in place
  };
  const Road roads[] = {
      {"PKCS#12 import",
       [&](const std::u16string& user, std::vector<uint8_t>& cert) {
         Made m = madeByOpenssl(kPassword, "Replacement");
         cert = m.leaf.der;
         return v_->ImportUserKey(user.c_str(), kNickname, kPassword.wide, 0, uint32_t(m.pfx.size()), m.pfx.data());
       },
       true},
      {"certificate issued by the key-generation server",
       [&](const std::u16string& user, std::vector<uint8_t>& cert) {
         const int32_t rc = v_->CreateUserCertificate(vriqtest::kSrv1, nullptr, user.c_str(), kNickname, 1, 2048,
                                                      u"CN=again.O=ACME", 8, 0, now_ - 60, now_ + 86400,
                                                      kSkipNicknameCheck, 0, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr);
         if (rc == 0) cert.assign(v_->UserCert(0), v_->UserCert(0) + v_->UserCertSize(0));
         return rc;
       },
       true},
      {"certificate signed by the signing server",
       [&](const std::u16string& user, std::vector<uint8_t>& cert) {
         const int32_t rc = v_->CreateUserCertificate(vriqtest::kSrv1, vriqtest::kSrv1, user.c_str(), kNickname, 1,
                                                      2048, u"CN=again.O=ACME", 8, 0, now_ - 60, now_ + 86400,
                                                      kSkipNicknameCheck | kSignElsewhere, 0, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr);
         if (rc == 0) cert.assign(v_->UserCert(0), v_->UserCert(0) + v_->UserCertSize(0));
         return rc;
       },
       false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::u16string user = newUserWithCertificate(kNickname);
    const std::vector<uint8_t> first(v_->UserCert(0), v_->UserCert(0) + v_->UserCertSize(0));
    std::vector<uint8_t> replacement;
    ASSERT_EQ(road.replace(user, replacement), 0);
    ASSERT_FALSE(replacement.empty());
    ASSERT_NE(replacement, first);

    const Probed p = probe(user, kNickname);
    ASSERT_EQ(p.run.exit_code, 0) << p.run.out << p.run.err;
    EXPECT_TRUE(p.run.has("export 0")) << p.run.out;
    EXPECT_TRUE(p.run.has("find 0 1")) << p.run.out;
    EXPECT_EQ(p.certificate, replacement);
    const Opened o = open(p.pfx.data(), uint32_t(p.pfx.size()), kPassword);
    ASSERT_TRUE(o.ok) << o.info;
    EXPECT_EQ(o.publicKey, certificatePublicKey(p.certificate));
    EXPECT_EQ(o.leaf, p.certificate);
    EXPECT_EQ(recordsOf(user, kNickname), 1);
    // The first certificate went with its key.
    const auto held = octets(user.c_str(), u"userCertificate");
    if (road.firstCertificateGoes) {
      EXPECT_EQ(std::count(held.begin(), held.end(), first), 0);
    }
  }
}

// A record the library stored names its server as the caller wrote it, here typeless and
// relative to the tree: it goes all the same when the nickname gets a new key.
TEST_F(NicknameReplaceTest, ARecordStoredByTheLibraryUnderATypelessServerNameGoesToo) {
  const std::u16string user = newUser();
  const Made first = madeByOpenssl(kPassword, "First");
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), kNickname, u"SRV1.Servers.ACME", 0, first.leaf.der.data(),
                                     uint32_t(first.leaf.der.size()), 3, nullptr, 0),
            0);
  ASSERT_EQ(recordsOf(user, kNickname), 1);
  Made m = madeByOpenssl(kPassword, "Replacement");
  ASSERT_EQ(v_->ImportUserKey(user.c_str(), kNickname, kPassword.wide, 0, uint32_t(m.pfx.size()), m.pfx.data()), 0);
  EXPECT_EQ(recordsOf(user, kNickname), 1);
  ASSERT_EQ(v_->FindUserCertificates(user.c_str(), kNickname, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0),
            0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(v_->UserCert(0), v_->UserCert(0) + v_->UserCertSize(0)), m.leaf.der);
  EXPECT_EQ(octets(user.c_str(), u"userCertificate"), std::vector<std::vector<uint8_t>>{m.leaf.der});
}

}  // namespace
}  // namespace key_export_e2e
