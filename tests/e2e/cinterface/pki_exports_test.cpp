// The C interface of the PKI operations: the handle frame of every function, and the
// functions that do more than forward (overload choice, cut arguments, counts).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/cinterface/handle_registry.h"
#include "core/cinterface/pki_interface.h"
#include "core/context/vriq_lists.h"
#include "toolkit/schema/schema_names.h"
#include "user_fixture.h"

namespace user_e2e {
namespace {

constexpr char16_t kServer[] = u"CN=SRV1.OU=Servers.O=ACME";

// Every output starts as this, so a write shows.
const void* const kUntouched = reinterpret_cast<const void*>(0x5A5A);
constexpr uint32_t kUntouchedWord = 0x5A5A5A5A;

// Holds the slots for the outputs that the calls in the table can write. The pointer marks are
// compared and not followed, so their value need not be a valid address.
struct Outputs {
  const VRIQ_UNIT* text = static_cast<const VRIQ_UNIT*>(kUntouched);
  const VRIQ_UNIT* text2 = static_cast<const VRIQ_UNIT*>(kUntouched);
  const uint8_t* bytes = static_cast<const uint8_t*>(kUntouched);
  uint32_t word = kUntouchedWord;
  uint32_t word2 = kUntouchedWord;
  int32_t status = static_cast<int32_t>(kUntouchedWord);
  // A field added to Outputs has to be added here too, or a write to it goes unnoticed. The cast
  // on status repeats its initialiser, since the mark is unsigned and the field signed.
  bool untouched() const {
    return text == kUntouched && text2 == kUntouched && bytes == kUntouched && word == kUntouchedWord &&
           word2 == kUntouchedWord && status == static_cast<int32_t>(kUntouchedWord);
  }
};

using Call = std::function<int32_t(VRIQ_HANDLE, Outputs&)>;

// Builds the table of exported calls, wrapped to one signature so that a loop can run them with
// whatever handle it likes. The other arguments are filled in so that the handle is what decides
// the answer; a parameter that a row passes as nullptr is not watched for writes. A new export
// needs a row here to be covered by the handle test.
std::vector<std::pair<const char*, Call>> pkiCalls() {
  // Static because the lambdas use it without capturing it and run after this function has
  // returned. The two bytes are an empty DER SEQUENCE, enough for calls that are refused before
  // the data matters.
  static const uint8_t der[] = {0x30, 0x00};
  return {
      {"FindOrganizationalCA", [](VRIQ_HANDLE h, Outputs& o) { return VRIQFindOrganizationalCA(h, &o.text); }},
      {"GetCAInfo",
       [](VRIQ_HANDLE h, Outputs& o) { return VRIQGetCAInfo(h, u"CN=CA", &o.word, nullptr, nullptr, nullptr); }},
      {"CRLConfigurationDN",
       [](VRIQ_HANDLE h, Outputs& o) { return VRIQCRLConfigurationDN(h, 0, &o.word, &o.text, &o.text2); }},
      {"CreateOrganizationalCA",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQCreateOrganizationalCA(h, kServer, u"CA", 1, 2048, u"CN=CA", 8, 0, 1, 2, 0, 0, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, &o.text, 0);
       }},
      {"CreateUser", [](VRIQ_HANDLE h, Outputs&) { return VRIQCreateUser(h, u"u", u"O=ACME"); }},
      {"GetCRLConfigurationInfo",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQGetCRLConfigurationInfo(h, u"CN=C", &o.word, &o.word2, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, &o.text, &o.text2, nullptr, nullptr, nullptr);
       }},
      {"CRLDistributionPoint", [](VRIQ_HANDLE h, Outputs& o) { return VRIQCRLDistributionPoint(h, 0, &o.text); }},
      {"CreatePKIContainer",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQCreatePKIContainer(h, 0, u"P", u"O=ACME", 0, nullptr); }},
      {"CreateCRLConfiguration",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQCreateCRLConfiguration(h, 0, u"C", u"O=ACME", kServer); }},
      {"CreateCRLDistributionPoint",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQCreateCRLDistributionPoint(h, 0, u"D", u"O=ACME", u"CN=C"); }},
      {"SetCRLFileName", [](VRIQ_HANDLE h, Outputs&) { return VRIQSetCRLFileName(h, u"CN=C", 1, u"CN=V", u"p"); }},
      {"SetNextIssueTime", [](VRIQ_HANDLE h, Outputs&) { return VRIQSetNextIssueTime(h, u"CN=C", 1); }},
      {"SetTimeInterval", [](VRIQ_HANDLE h, Outputs&) { return VRIQSetTimeInterval(h, u"CN=C", 1, 2); }},
      {"SetDistributionPoints", [](VRIQ_HANDLE h, Outputs&) { return VRIQSetDistributionPoints(h, u"CN=C", 1, u"t"); }},
      {"SetDistributionPointDNList",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQSetDistributionPointDNList(h, u"CN=C", 1, 1, u"CN=D", u"p"); }},
      {"SetCertificateAuthorityDN",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQSetCertificateAuthorityDN(h, u"CN=C", u"CN=CA"); }},
      {"RevokeCertificate",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQRevokeCertificate(h, u"CN=CA", 0, der, sizeof der, 1, 2, 3, u"c", nullptr, nullptr, nullptr,
                                      nullptr, &o.word, nullptr);
       }},
      {"IssueCRL", [](VRIQ_HANDLE h, Outputs&) { return VRIQIssueCRL(h, u"CN=C", 1); }},
      {"GenerateCertificateFromCSR",
       [](VRIQ_HANDLE h, Outputs&) {
         return VRIQGenerateCertificateFromCSR(h, kServer, der, sizeof der, nullptr, 8, 0, 1, 2, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
       }},
      {"CreatePRXServiceObject", [](VRIQ_HANDLE h, Outputs&) { return VRIQCreatePRXServiceObject(h, u"S", u"O=ACME"); }},
      {"GetServerCertificateStatus",
       [](VRIQ_HANDLE h, Outputs& o) { return VRIQGetServerCertificateStatus(h, kServer, u"a", &o.status); }},
      {"GetKMOCertificateName",
       [](VRIQ_HANDLE h, Outputs& o) { return VRIQGetKMOCertificateName(h, u"CN=a - SRV1", &o.text); }},
      {"DSObjectExists", [](VRIQ_HANDLE h, Outputs&) { return VRIQDSObjectExists(h, kServer); }},
      {"GetServerKMOInfo",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQGetServerKMOInfo(h, 0xFFFFFFFF, kServer, u"a", 0, &o.word, &o.bytes, &o.word2, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"FindServerCertificateNames",
       [](VRIQ_HANDLE h, Outputs& o) { return VRIQFindServerCertificateNames(h, kServer, &o.word); }},
      {"ServerCertificateName", [](VRIQ_HANDLE h, Outputs& o) { return VRIQServerCertificateName(h, 0, &o.text); }},
      {"GetWrappedServerKey",
       [](VRIQ_HANDLE h, Outputs& o) { return VRIQGetWrappedServerKey(h, kServer, u"a", &o.word, &o.bytes); }},
      {"CreateUserCertificate",
       [](VRIQ_HANDLE h, Outputs&) {
         return VRIQCreateUserCertificate(h, kServer, nullptr, u"CN=u.O=ACME", u"n", 1, 2048, nullptr, 8, 0, 1, 2, 0,
                                          0, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"CreateTrustedRootContainer",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQCreateTrustedRootContainer(h, u"CN=Roots.O=ACME"); }},
      {"CreateTrustedRoot",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQCreateTrustedRoot(h, u"CN=R.CN=Roots.O=ACME", der, sizeof der); }},
      {"FindTrustedRootsInContext",
       [](VRIQ_HANDLE h, Outputs& o) { return VRIQFindTrustedRootsInContext(h, u"CN=Roots.O=ACME", &o.word); }},
      {"GetTrustedRootInfo",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQGetTrustedRootInfo(h, 0, &o.text, &o.text2, nullptr, nullptr, &o.bytes, &o.word);
       }},
      {"VerifyCertificateWithTrustedRoots",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQVerifyCertificateWithTrustedRoots(h, der, sizeof der, u"CN=Roots.O=ACME", nullptr, 0, &o.word,
                                                      &o.word2, nullptr, nullptr, nullptr, nullptr);
       }},
      {"GetCACertificates",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQGetCACertificates(h, u"CN=CA", 1, &o.word, &o.bytes, nullptr, nullptr, &o.word2, nullptr);
       }},
      {"GetServerCertificates",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQGetServerCertificates(h, kServer, u"a", 1, &o.word, &o.bytes, &o.word2, nullptr);
       }},
      {"StoreServerCertificates",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQStoreServerCertificates(h, kServer, u"a", 1, 0, der, sizeof der); }},
      {"CertificateList", [](VRIQ_HANDLE h, Outputs& o) { return VRIQCertificateList(h, der, sizeof der, 2, &o.word); }},
      {"StoreServerCertificatesFromCertificateList",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQStoreServerCertificatesFromCertificateList(h, kServer, u"a", 0, 0); }},
      {"CreateServerCertificate",
       [](VRIQ_HANDLE h, Outputs&) {
         return VRIQCreateServerCertificate(h, kServer, nullptr, u"a", 1, 2048, nullptr, 8, 0, 1, 2, 0, 0, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
       }},
      {"DeleteUserCertificate",
       [](VRIQ_HANDLE h, Outputs&) { return VRIQDeleteUserCertificate(h, u"CN=u.O=ACME", u"n", 0, nullptr, 0); }},
      {"ReadAllNickNames", [](VRIQ_HANDLE h, Outputs& o) { return VRIQReadAllNickNames(h, u"CN=u.O=ACME", &o.word); }},
      {"NickName", [](VRIQ_HANDLE h, Outputs& o) { return VRIQNickName(h, 0, &o.text); }},
      {"StoreUserCertificate",
       [](VRIQ_HANDLE h, Outputs&) {
         return VRIQStoreUserCertificate(h, u"CN=u.O=ACME", u"n", kServer, 1, der, sizeof der, 0, nullptr, 0);
       }},
      {"FindUserCertificates",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQFindUserCertificates(h, u"CN=u.O=ACME", nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0,
                                         0, 0, nullptr, nullptr, nullptr, nullptr, &o.word);
       }},
      {"UserCertInfo",
       [](VRIQ_HANDLE h, Outputs& o) {
         return VRIQUserCertInfo(h, 0, &o.text, &o.word, &o.bytes, &o.word2, nullptr, nullptr, nullptr);
       }},
  };
}

// Runs the C functions on the user fixture with the handle from adminHandle. A search leaves its
// hits in the context behind the handle, and VRIQUserCertInfo reads them by index, so the order of
// calls on h_ matters.
class PkiInterfaceTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // A skip in the base SetUp returns from that function alone and this one runs on, so the skip
    // has to be asked for before a handle is made.
    if (!IsSkipped()) h_ = adminHandle();
  }
  // Searches for the nickname and reads the vendor from the first hit. The count of 1 is part of
  // the check: a store that added a second record instead of replacing the first would fail here.
  // The search also leaves that record at index 0 for the caller.
  uint32_t vendorOf(const std::u16string& user, const char16_t* nickname) {
    uint32_t count = 0;
    EXPECT_EQ(VRIQFindUserCertificates(h_, user.c_str(), nickname, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0,
                                       0, nullptr, nullptr, nullptr, nullptr, &count),
              0);
    EXPECT_EQ(count, 1u);
    uint32_t vendor = kUntouchedWord;
    EXPECT_EQ(VRIQUserCertInfo(h_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &vendor), 0);
    return vendor;
  }
  // Zero is the null handle, so a call made before SetUp has filled this is answered with
  // VRIQ_ERR_NULL_HANDLE.
  VRIQ_HANDLE h_ = 0;
};

TEST_F(PkiInterfaceTest, HandlesThatNameNoContextAnswerNullHandleAndWriteNothing) {
  // A handle that was valid once: after the free, its number must no longer lead to a context.
  VRIQ_HANDLE freed = 0;
  ASSERT_EQ(VRIQCreateContext(&freed), 0);
  VRIQFreeContext(freed);
  const struct {
    const char* name;
    VRIQ_HANDLE handle;
  } handles[] = {{"NULL", 0}, {"failed creation", VRIQ_FAILED_HANDLE}, {"freed", freed}};
  for (const auto& h : handles) {
    for (const auto& [name, call] : pkiCalls()) {
      SCOPED_TRACE(std::string(h.name) + ": " + name);
      // Fresh for each call, so a write is charged to the function that made it.
      Outputs o;
      EXPECT_EQ(call(h.handle, o), VRIQ_ERR_NULL_HANDLE);
      EXPECT_TRUE(o.untouched());
    }
  }
}

// Flag 0 adds a record and passes vendor and reserved data on; flag 1 replaces the record under
// the nickname. The same odd arguments go through both ways: a reserved length of 1 with no data
// fails in the first and has no effect in the second.
TEST_F(PkiInterfaceTest, StoreWithFlagOneReplacesWithVendorThreeAndIgnoresTheRest) {
  const std::u16string user = newUser();
  const auto a = makeCertificate({"a", "Issuer", "digitalSignature", 0, 0, 21});
  const auto b = makeCertificate({"b", "Issuer", "digitalSignature", 0, 0, 22});
  ASSERT_EQ(VRIQStoreUserCertificate(h_, user.c_str(), u"Alpha", kServer, 0, a.data(), uint32_t(a.size()), 7,
                                     nullptr, 0),
            0);
  // Shows that the adding store keeps the caller's vendor, so the 3 found later comes from the
  // replacement.
  EXPECT_EQ(vendorOf(user, u"Alpha"), 7u);
  // Without the flag a reserved length without data is refused by the adding store.
  EXPECT_EQ(VRIQStoreUserCertificate(h_, user.c_str(), u"Beta", kServer, 0, b.data(), uint32_t(b.size()), 7,
                                     nullptr, 1),
            VRIQ_ERR_BAD_PARAMETER);
  // With it the same pair and vendor 9 are not passed: the record is replaced with vendor 3.
  ASSERT_EQ(VRIQStoreUserCertificate(h_, user.c_str(), u"Alpha", kServer, 1, b.data(), uint32_t(b.size()), 9,
                                     nullptr, 1),
            0);
  EXPECT_EQ(vendorOf(user, u"Alpha"), 3u);
  uint32_t size = 0;
  const uint8_t* cert = nullptr;
  // Reads index 0 of the search that vendorOf has just made, so this line has to stay after it.
  ASSERT_EQ(VRIQUserCertInfo(h_, 0, nullptr, &size, &cert, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::vector<uint8_t>(cert, cert + size), b);
}

TEST_F(PkiInterfaceTest, FindPassesTheLowSixteenBitsOfTheKeyUsage) {
  const std::u16string user = newUser();
  const auto ds = makeCertificate({"ds", "Issuer", "digitalSignature", 0, 0, 31});
  const auto nr = makeCertificate({"nr", "Issuer", "nonRepudiation", 0, 0, 32});
  ASSERT_EQ(VRIQStoreUserCertificate(h_, user.c_str(), u"ds", kServer, 0, ds.data(), uint32_t(ds.size()), 5,
                                     nullptr, 0),
            0);
  ASSERT_EQ(VRIQStoreUserCertificate(h_, user.c_str(), u"nr", kServer, 0, nr.data(), uint32_t(nr.size()), 5,
                                     nullptr, 0),
            0);
  // digitalSignature is the first bit of the key-usage BIT STRING: 0x8000 as 16 bits.
  struct Case {
    const char* name;
    uint32_t bits;
    std::vector<std::u16string> nicknames;
  };
  // Cut to 16 bits, 0xFFFF8000 becomes 0x8000 and 0x14000 becomes 0x4000, the second bit, which is
  // nonRepudiation. If the high bits were passed on, the last two searches would ask for something
  // other than the plain usage bits.
  const Case cases[] = {
      {"digitalSignature", 0x8000, {u"ds"}},
      {"digitalSignature with high bits", 0xFFFF8000u, {u"ds"}},
      {"nonRepudiation with bit 16", 0x14000, {u"nr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t count = kUntouchedWord;
    // The 1 before c.bits goes with the key-usage mask; searches without a usage criterion pass 0
    // in both places.
    ASSERT_EQ(VRIQFindUserCertificates(h_, user.c_str(), nullptr, nullptr, 0, 0, 0, 0, 1, c.bits, nullptr, nullptr,
                                       0, 0, 0, nullptr, nullptr, nullptr, nullptr, &count),
              0);
    std::vector<std::u16string> got;
    for (uint32_t i = 0; i < count; ++i) {
      const VRIQ_UNIT* nickname = nullptr;
      ASSERT_EQ(VRIQUserCertInfo(h_, i, &nickname, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
      // Copies the text, so got does not depend on the context's list, which the next search
      // replaces.
      got.push_back(nickname);
    }
    EXPECT_EQ(got, c.nicknames);
  }
  // Past the end: NULL and 0, still 0.
  const VRIQ_UNIT* nickname = u"x";
  // The outputs start as non-null and non-zero so that their being cleared shows.
  uint32_t size = 9;
  const uint8_t* cert = ds.data();
  // Index 5 lies beyond the list of the last search, which held the single nr record.
  EXPECT_EQ(VRIQUserCertInfo(h_, 5, &nickname, &size, &cert, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nickname, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(cert, nullptr);
  // A failed search leaves the count alone.
  uint32_t count = kUntouchedWord;
  EXPECT_NE(VRIQFindUserCertificates(h_, u"CN=nobody.O=ACME", nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                     0, 0, 0, nullptr, nullptr, nullptr, nullptr, &count),
            0);
  EXPECT_EQ(count, kUntouchedWord);
}

// Lists the nicknames of the user's certificates in the order the search gives them. A failed
// search also yields an empty list, so an empty result does not prove that the user has no
// certificates.
std::vector<std::u16string> nicknamesFound(VRIQ_HANDLE h, const std::u16string& user) {
  uint32_t count = 0;
  std::vector<std::u16string> got;
  if (VRIQFindUserCertificates(h, user.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0,
                               nullptr, nullptr, nullptr, nullptr, &count) != 0)
    return got;
  for (uint32_t i = 0; i < count; ++i) {
    const VRIQ_UNIT* nickname = nullptr;
    EXPECT_EQ(VRIQUserCertInfo(h, i, &nickname, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    got.push_back(nickname);
  }
  return got;
}

// Covers the ways to name the record to delete. A nickname wins over a certificate, a certificate
// serves when the nickname is empty, and with neither the call is refused.
TEST_F(PkiInterfaceTest, DeleteByNicknameByCertificateOrNeither) {
  const std::u16string user = newUser();
  const auto a = makeCertificate({"a", "Issuer", "digitalSignature", 0, 0, 41});
  const auto b = makeCertificate({"b", "Issuer", "digitalSignature", 0, 0, 42});
  ASSERT_EQ(VRIQStoreUserCertificate(h_, user.c_str(), u"A", kServer, 0, a.data(), uint32_t(a.size()), 5, nullptr, 0),
            0);
  ASSERT_EQ(VRIQStoreUserCertificate(h_, user.c_str(), u"B", kServer, 0, b.data(), uint32_t(b.size()), 5, nullptr, 0),
            0);
  ASSERT_EQ(nicknamesFound(h_, user), (std::vector<std::u16string>{u"A", u"B"}));

  // Neither: refused before the directory is asked (unbound, any call would fail otherwise).
  vriqtest::Directory::instance().unbind();
  // A null nickname and an empty one count alike as no nickname.
  EXPECT_EQ(VRIQDeleteUserCertificate(h_, user.c_str(), nullptr, 0, nullptr, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQDeleteUserCertificate(h_, user.c_str(), u"", 0, nullptr, 0), VRIQ_ERR_BAD_PARAMETER);
  vriqtest::Directory::instance().bind();
  // The two refused calls left both values in place.
  EXPECT_EQ(octets(user, UA_USER_CERTIFICATE).size(), 2u);

  // By nickname: the certificate argument is not looked at.
  ASSERT_EQ(VRIQDeleteUserCertificate(h_, user.c_str(), u"A", 0, b.data(), uint32_t(b.size())), 0);
  EXPECT_EQ(nicknamesFound(h_, user), (std::vector<std::u16string>{u"B"}));
  // By certificate, with an empty nickname.
  ASSERT_EQ(VRIQDeleteUserCertificate(h_, user.c_str(), u"", 0, b.data(), uint32_t(b.size())), 0);
  // Reads the attribute itself, since nicknamesFound would also return an empty list if its search
  // failed.
  EXPECT_TRUE(octets(user, UA_USER_CERTIFICATE).empty());
}

TEST_F(PkiInterfaceTest, NicknameListThroughTheInterface) {
  // Goes past the C interface to the context behind the handle, so that the list can be put in
  // place without a read from the directory.
  VRIQ& v = *vriq::cinterface::contextOf(h_);
  // Makes a heap copy with its terminator: u"one" has 3 units, so n is 4 and 8 bytes are copied.
  auto text = [](const char16_t* s) {
    const size_t n = std::char_traits<char16_t>::length(s) + 1;
    auto* p = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
    std::memcpy(p, s, n * sizeof(char16_t));
    return p;
  };
  // The test hands the list to the context and does not free it. The strings come from malloc and
  // the nodes from new, so whatever releases the list has to use free for the first and delete for
  // the second.
  v.mNickNames = new nickNameStruct{text(u"one"), new nickNameStruct{text(u"two"), nullptr}};
  // Set by hand to match the two nodes, since the list and its count are separate members.
  v.mNumberOfNickNames = 2;
  const VRIQ_UNIT* name = nullptr;
  ASSERT_EQ(VRIQNickName(h_, 1, &name), 0);
  EXPECT_EQ(std::u16string(name), u"two");
  // Index 2 is one past the end: name still points at "two" from the call before, and it has to be
  // set to NULL while the result stays 0.
  EXPECT_EQ(VRIQNickName(h_, 2, &name), 0);
  EXPECT_EQ(name, nullptr);
  // A null output is accepted and the call still answers 0.
  EXPECT_EQ(VRIQNickName(h_, 0, nullptr), 0);
  // A failed read writes no count.
  uint32_t count = kUntouchedWord;
  EXPECT_EQ(VRIQReadAllNickNames(h_, nullptr, &count), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(count, kUntouchedWord);
}

TEST_F(PkiInterfaceTest, DistributionPointPastTheEndAndForwarders) {
  const VRIQ_UNIT* dn = static_cast<const VRIQ_UNIT*>(kUntouched);
  // No CRL configuration has been read in this test, so index 0 is already past the end. Unlike
  // VRIQNickName and VRIQUserCertInfo, this function answers with an error there and leaves the
  // output alone.
  EXPECT_EQ(VRIQCRLDistributionPoint(h_, 0, &dn), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(dn, kUntouched);
  // A failed retrieval writes none of the outputs.
  uint32_t size = kUntouchedWord, selfSize = kUntouchedWord, chain = kUntouchedWord, root = kUntouchedWord;
  const uint8_t* cert = static_cast<const uint8_t*>(kUntouched);
  const uint8_t* self = static_cast<const uint8_t*>(kUntouched);
  EXPECT_NE(VRIQGetCACertificates(h_, u"CN=No CA.O=ACME", 0x11, &size, &cert, &selfSize, &self, &chain, &root), 0);
  // Shares size, cert, chain and root with the call above, so the checks that follow cover both.
  // The server exists, as VRIQDSObjectExists shows further down; it is the certificate name that
  // is not found.
  EXPECT_NE(VRIQGetServerCertificates(h_, kServer, u"No Such Name", 0x01, &size, &cert, &chain, &root), 0);
  EXPECT_EQ(size, kUntouchedWord);
  EXPECT_EQ(selfSize, kUntouchedWord);
  EXPECT_EQ(chain, kUntouchedWord);
  EXPECT_EQ(root, kUntouchedWord);
  EXPECT_EQ(cert, kUntouched);
  EXPECT_EQ(self, kUntouched);
  // One-line forwarders reach their method with the arguments in order.
  EXPECT_EQ(VRIQDSObjectExists(h_, kServer), 0);
  // The error is a KVR code and not a VRIQ one, so callers of this interface have to expect both
  // kinds.
  EXPECT_EQ(VRIQDSObjectExists(h_, u"CN=none.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
  const VRIQ_UNIT* name = nullptr;
  // The result is the part ahead of " - SRV1"; the space inside "SSL CertificateIP" does not end
  // it.
  ASSERT_EQ(VRIQGetKMOCertificateName(h_, u"CN=SSL CertificateIP - SRV1.OU=Servers.O=ACME", &name), 0);
  EXPECT_EQ(std::u16string(name), u"SSL CertificateIP");
}

}  // namespace
}  // namespace user_e2e
