// The pointers the C interface hands out (a nickname or certificate of the last search, the
// last export's file, a root of the last read, the issued certificate) stay valid until their
// list is read again, so a caller passes them straight back into the operations that take
// them, and those operations empty that very list first. Each case does that once; the ASan
// build reports a read of freed memory where an operation uses the pointer after emptying.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cinterface/handle_registry.h"
#include "core/cinterface/pki_interface.h"
#include "key_export_fixture.h"
#include "toolkit/certlist/cx509_list.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace key_export_e2e {
namespace {

using vriqtest::kSrv1;

constexpr char16_t kNickname[] = u"Passed Back";
constexpr char16_t kRoots[] = u"CN=Passed Back Roots.O=ACME";
constexpr char16_t kCa[] = u"CN=TreeCA.CN=Security";
// Has to match the configuration object the test creates in its CRL container, since the CA
// information case compares the directory's answer with this text plus ".T=ACME".
constexpr char16_t kCrlConfig[] = u"CN=Passed Back.CN=Passed Back CRLs.O=ACME";

class PassedBackTest : public KeyExportTest {
 protected:
  // The first certificate the search finds, as the context hands it out.
  struct Found {
    // These point into the context's list and are not copies; they stay null if reading the entry
    // fails.
    const VRIQ_UNIT* nickname = nullptr;
    const uint8_t* certificate = nullptr;
    uint32_t size = 0;
  };
  // Serves both sides of a case: it fetches the pointer to pass back, and in a check it reads the
  // directory again. The EXPECTs do not stop the caller, so a failed search still returns a Found.
  static Found search(VRIQ_HANDLE h, const std::u16string& user, const char16_t* nickname) {
    uint32_t count = 0;
    Found f;
    EXPECT_EQ(VRIQFindUserCertificates(h, user.c_str(), nickname, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0,
                                       0, nullptr, nullptr, nullptr, nullptr, &count),
              0);
    EXPECT_GE(count, 1u);
    EXPECT_EQ(VRIQUserCertInfo(h, 0, &f.nickname, &f.size, &f.certificate, nullptr, nullptr, nullptr, nullptr), 0);
    return f;
  }
};

// The cases share one tree and build on each other: the second stores "Copied", which the third
// replaces, and the server certificate case makes the key that the next one exports. Moving or
// removing a case can therefore break a later one.
TEST_F(PassedBackTest, PointersIntoTheContextsOwnListsArePassedBackIntoTheOperationsThatEmptyThem) {
  const std::u16string user = newUserWithCertificate(kNickname);
  const std::u16string other = newUser();
  // The helpers above only use EXPECT, so this stops the test before it goes on with a user that
  // has no certificate.
  ASSERT_FALSE(HasFailure());
  const VRIQ_HANDLE admin = adminHandle();
  // A case must take its pointer from the same handle it passes it to, because each context has
  // lists of its own. The user's export runs on owner, the other cases on admin.
  const VRIQ_HANDLE owner = userHandle(user);
  const std::vector<uint8_t> ca = caCertificate();
  ASSERT_FALSE(ca.empty());
  ASSERT_EQ(VRIQCreateTrustedRootContainer(admin, kRoots), 0);
  const std::u16string rootDN = std::u16string(u"CN=Tree CA.") + kRoots;
  ASSERT_EQ(VRIQCreateTrustedRoot(admin, rootDN.c_str(), ca.data(), uint32_t(ca.size())), 0);
  // Taken before any case runs, as the value the adding store must reproduce. at(0) throws on an
  // empty list, which gtest reports as a failure.
  const std::vector<uint8_t> issued = octets(user.c_str(), UA_USER_CERTIFICATE).at(0);
  ASSERT_EQ(VRIQCreatePKIContainer(admin, 0, u"CN=Passed Back CRLs", u"O=ACME", 1, kCa), 0);
  ASSERT_EQ(VRIQCreateCRLConfiguration(admin, 0, u"CN=Passed Back", u"CN=Passed Back CRLs.O=ACME", kSrv1), 0);
  // Gives the CA the single list entry that the CA information case expects as number 0.
  ASSERT_EQ(VRIQSetDistributionPointDNList(admin, kCa, 2, 1, kCrlConfig, nullptr), 0);
  // The object behind the admin handle, so calls on it and calls through the handle work on the
  // same lists.
  VRIQ& context = *vriq::cinterface::contextOf(admin);

  struct Case {
    const char* name;
    std::function<int32_t()> call;  // sets up the pointer, passes it back, answers the code
    int32_t want;
    std::function<void()> check;  // what the call did, read afresh
  };
  // Building the table runs none of the calls; the lambdas capture by reference and run in the
  // loop below.
  const Case cases[] = {
      {"find with the nickname of the last search",
       [&] {
         const Found f = search(admin, user, kNickname);
         uint32_t count = 0;
         const int32_t rc = VRIQFindUserCertificates(admin, user.c_str(), f.nickname, nullptr, 0, 0, 0, 0, 0, 0,
                                                     nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                                     &count);
         // One hit shows the nickname was still read correctly, as the user holds one certificate
         // under it.
         EXPECT_EQ(count, 1u);
         return rc;
       },
       0, [&] { EXPECT_EQ(std::u16string(search(admin, user, kNickname).nickname), kNickname); }},
      {"adding store of the certificate of the last search",
       [&] {
         // No nickname is given because the user has just one certificate, so entry 0 is the
         // issued one. The check wants it as the only value of the other user, who had none
         // before.
         const Found f = search(admin, user, nullptr);
         return VRIQStoreUserCertificate(admin, other.c_str(), u"Copied", kSrv1, 0, f.certificate, f.size, 5,
                                         nullptr, 0);
       },
       0, [&] { EXPECT_EQ(octets(other.c_str(), UA_USER_CERTIFICATE), std::vector<std::vector<uint8_t>>{issued}); }},
      {"replacing store under the nickname of the last search",
       [&] {
         // Needs "Copied" from the case before. The CA's certificate takes its place, and the
         // check recognises it by its size.
         const Found f = search(admin, other, u"Copied");
         return VRIQStoreUserCertificate(admin, other.c_str(), f.nickname, kSrv1, 1, ca.data(), uint32_t(ca.size()),
                                         0, nullptr, 0);
       },
       0, [&] { EXPECT_EQ(search(admin, other, u"Copied").size, ca.size()); }},
      {"creation under the nickname of the last search, which is in use",
       [&] {
         // The refusal is the proof here: the library can only answer "in use" if it still read
         // the right nickname. The flags are 0, so the nickname check is not skipped.
         const Found f = search(admin, user, kNickname);
         return VRIQCreateUserCertificate(admin, kSrv1, nullptr, user.c_str(), f.nickname, 1, 2048, u"CN=u.O=ACME", 8,
                                          0, now_ - 60, now_ + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
       },
       VRIQ_ERR_NICKNAME_IN_USE, [] {}},
      {"export under the nickname of the last search",
       [&] {
         const Found f = search(owner, user, kNickname);
         uint32_t length = 0;
         const uint8_t* data = nullptr;
         const int32_t rc = VRIQExportUserKey(owner, f.nickname, kPassword.wide, 0, &length, &data);
         // Without an export there is no file to open, so the code goes straight to the comparison
         // with want.
         if (rc != 0) return rc;
         const Opened o = open(data, length, kPassword);
         EXPECT_TRUE(o.ok) << o.info;
         // The name inside the PKCS#12 file shows that the nickname text reached the export
         // intact.
         EXPECT_NE(o.info.find("friendlyName: Passed Back"), std::string::npos) << o.info;
         return rc;
       },
       0, [] {}},
      {"verification of a root of the last read",
       [&] {
         uint32_t count = 0;
         EXPECT_EQ(VRIQFindTrustedRootsInContext(admin, kRoots, &count), 0);
         EXPECT_EQ(count, 1u);
         const uint8_t* root = nullptr;
         uint32_t length = 0;
         EXPECT_EQ(VRIQGetTrustedRootInfo(admin, 0, nullptr, nullptr, nullptr, nullptr, &root, &length), 0);
         // Starts at 99 so that a call which never writes the reason fails the comparison with 0.
         uint32_t reason = 99;
         const int32_t rc = VRIQVerifyCertificateWithTrustedRoots(admin, root, length, kRoots, nullptr, 0, nullptr,
                                                                  nullptr, nullptr, nullptr, &reason, nullptr);
         EXPECT_EQ(reason, 0u);
         return rc;
       },
       0, [] {}},
      {"storage of the issued certificate as the further one",
       [&] {
         // The service object comes first, then the certificate for it. The key made here under
         // "Passed Back" is also what the next case exports.
         EXPECT_EQ(VRIQCreatePRXServiceObject(admin, u"SRV1", u"OU=Servers.O=ACME"), 0);
         EXPECT_EQ(VRIQCreateServerCertificate(admin, kSrv1, nullptr, u"Passed Back", 1, 2048, u"CN=pb.O=ACME", 8, 0,
                                               now_ - 60, now_ + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                               nullptr),
                   0);
         uint32_t size = 0;
         const uint8_t* cert = nullptr;
         EXPECT_EQ(VRIQCertInfo(admin, &size, &cert), 0);
         EXPECT_NE(cert, nullptr);
         return VRIQStoreServerCertificates(admin, kSrv1, u"Passed Back", 0x02, 0, cert, size);
       },
       0, [] {}},
      {"import of the last export's file",
       [&] {
         uint32_t length = 0;
         const uint8_t* data = nullptr;
         const int32_t rc = VRIQExportServerKey(admin, kSrv1, u"Passed Back", kPassword.wide, 0, &length, &data);
         if (rc != 0) return rc;
         // The file is still the context's own buffer when it goes into the import. The new
         // nickname "Imported" lets the check tell the result from the original.
         return VRIQImportServerKey(admin, kSrv1, u"Imported", kPassword.wide, 0, length, data);
       },
       0,
       [&] {
         int32_t status = 0;
         EXPECT_EQ(VRIQGetServerCertificateStatus(admin, kSrv1, u"Imported", &status), 0);
       }},
      {"CA information for a DN of the CRL configuration list, as for a copy of it",
       [&] {
         uint32_t count = 0, number = 0;
         const VRIQ_UNIT *dn = nullptr, *path = nullptr;
         EXPECT_EQ(VRIQGetCAInfo(admin, kCa, &count, nullptr, nullptr, nullptr), 0);
         EXPECT_EQ(count, 1u);
         EXPECT_EQ(VRIQCRLConfigurationDN(admin, 0, &number, &dn, &path), 0);
         // A string built from a null pointer is undefined behaviour, so a missing DN becomes an
         // empty copy that the next comparison reports.
         const std::u16string copy = dn != nullptr ? dn : u"";
         EXPECT_EQ(copy, std::u16string(kCrlConfig) + u".T=ACME") << "the list as the directory gives it";
         // This starts at 99 and passed at 98, so the two can only agree if the calls really write
         // their counts.
         uint32_t copied = 99;
         const int32_t withCopy = VRIQGetCAInfo(admin, copy.c_str(), &copied, nullptr, nullptr, nullptr);
         // The call with the copy has read the list anew, so dn must be fetched again before it is
         // passed.
         EXPECT_EQ(VRIQGetCAInfo(admin, kCa, &count, nullptr, nullptr, nullptr), 0);
         EXPECT_EQ(VRIQCRLConfigurationDN(admin, 0, &number, &dn, &path), 0);
         uint32_t passed = 98;
         // The DN names a CRL configuration and not the CA, so no fixed code is expected; the
         // result for the copy is the measure. The comparisons are made here, which is why the
         // case itself answers 0.
         EXPECT_EQ(VRIQGetCAInfo(admin, dn, &passed, nullptr, nullptr, nullptr), withCopy);
         EXPECT_EQ(passed, copied);
         return 0;
       },
       0, [] {}},
      {"certificate list made anew from a certificate of the list",
       [&] {
         uint32_t count = 0;
         EXPECT_EQ(VRIQCertificateList(admin, ca.data(), uint32_t(ca.size()), CX509List::kClear | CX509List::kAdd,
                                       &count),
                   0);
         const uint8_t* der = nullptr;
         uint32_t length = 0;
         EXPECT_EQ(context.mCertificateList->GetCertInfo(0, &der, &length), 0);
         // der lies in the list that kClear empties before kAdd fills it. The count has to be 1: 2
         // would mean the list was not cleared, 0 that the certificate was lost.
         const int32_t rc =
             VRIQCertificateList(admin, der, length, CX509List::kClear | CX509List::kAdd, &count);
         EXPECT_EQ(count, 1u);
         return rc;
       },
       0,
       [&] {
         const uint8_t* der = nullptr;
         uint32_t length = 0;
         ASSERT_EQ(context.mCertificateList->GetCertInfo(0, &der, &length), 0);
         EXPECT_EQ(std::vector<uint8_t>(der, der + length), ca);
       }},
      {"chain built from a root of the last read",
       [&] {
         uint32_t count = 0;
         EXPECT_EQ(VRIQFindTrustedRootsInContext(admin, kRoots, &count), 0);
         const uint8_t* root = nullptr;
         uint32_t length = 0;
         EXPECT_EQ(VRIQGetTrustedRootInfo(admin, 0, nullptr, nullptr, nullptr, nullptr, &root, &length), 0);
         uint32_t chain = 0;
         const int32_t rc = context.ConstructChainFromTrustedRoots(root, length, kRoots, &chain);
         // The root is the whole chain, so one entry is expected, and the check compares its bytes
         // with the CA's certificate.
         EXPECT_EQ(chain, 1u);
         return rc;
       },
       0,
       [&] {
         const uint8_t* der = nullptr;
         uint32_t length = 0;
         ASSERT_EQ(context.GetTrustedRootChainInfo(0, &der, &length), 0);
         EXPECT_EQ(std::vector<uint8_t>(der, der + length), ca);
       }},
      // Last: it moves the CA to SRV2.
      {"CA key import to the host text the context last read",
       [&] {
         // A configuration hosted on SRV2 is made only so that reading its host yields SRV2's name
         // as text owned by the context.
         const char16_t onSrv2[] = u"CN=On SRV2.CN=Passed Back CRLs.O=ACME";
         EXPECT_EQ(VRIQCreateCRLConfiguration(admin, 0, u"CN=On SRV2", u"CN=Passed Back CRLs.O=ACME",
                                              vriqtest::kSrv2),
                   0);
         uint32_t length = 0;
         const uint8_t* data = nullptr;
         EXPECT_EQ(VRIQExportCAKey(admin, u"TreeCA", kPassword.wide, 0x01, &length, &data), 0);
         const VRIQ_UNIT* host = nullptr;
         EXPECT_EQ(VRIQGetHostServerDN(admin, onSrv2, &host), 0);
         // Both host and data belong to the context at this point, so the import gets two borrowed
         // pointers at once. The exported file also has to outlast the reading of the host name.
         return VRIQImportCAKey(admin, host, u"TreeCA", kPassword.wide, 0, length, data);
       },
       0,
       [&] {
         const auto host = names(kCa, u"Host Server");
         ASSERT_EQ(host.size(), 1u);
         // Only the server's own name is looked for, so the check does not depend on how the rest
         // of the DN is written.
         EXPECT_NE(host[0].find(u"CN=SRV2"), std::u16string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT lets the remaining cases run after a failure, and the check runs even when the call
    // gave the wrong code. Look at the first failing case first, since later ones may only follow
    // from it.
    EXPECT_EQ(c.call(), c.want);
    c.check();
  }
}

}  // namespace
}  // namespace key_export_e2e
