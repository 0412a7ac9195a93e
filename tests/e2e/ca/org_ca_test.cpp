// The tree's organizational CA made through the library and the stand-in's PKI service,
// checked in the directory and with the openssl command.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "ca_fixture.h"
#include "core/binding/zqc_slots.h"
#include "test_support/child_process.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

constexpr uint32_t kVerbCreateCA = 2;
constexpr char16_t kCA[] = u"CN=TreeCA.CN=Security";

bool anyStartsWith(const std::vector<std::string>& values, const std::string& head, const std::string& part) {
  return std::any_of(values.begin(), values.end(), [&](const std::string& a) {
    return a.rfind(head, 0) == 0 && a.find(part) != std::string::npos;
  });
}

TEST_F(CaTest, AnEmptyTreeHasNoCA) {
  const char16_t* dn = nullptr;
  EXPECT_EQ(v_->FindOrganizationalCA(&dn), VRIQ_ERR_NO_ORGANIZATIONAL_CA);
  ASSERT_NE(dn, nullptr);
  EXPECT_EQ(std::u16string(dn), u"CN=Security");
}

TEST_F(CaTest, TheCAAsTheDirectoryAndOpenSSLSeeIt) {
  const uint32_t srv1 = serverId(kSrv1);
  const std::u16string ca = ensureCA();
  ASSERT_EQ(ca, kCA);

  // Directory: class, host, rights, and the Security container naming it.
  EXPECT_EQ(names(kCA, u"Object Class"), std::vector<std::u16string>{u"KVRPKI:Certificate Authority"});
  const auto host = names(kCA, u"Host Server");
  ASSERT_EQ(host.size(), 1u);
  EXPECT_NE(host[0].find(u"CN=SRV1.OU=Servers.O=ACME"), std::u16string::npos);
  const auto caRights = acls(kCA);
  EXPECT_TRUE(anyStartsWith(caRights, "32 [All Attributes Rights] ", "CN=SRV1.OU=Servers.O=ACME"))
      << ::testing::PrintToString(caRights);
  EXPECT_TRUE(anyStartsWith(caRights, "2 Host Server ", "[Public]")) << ::testing::PrintToString(caRights);
  const auto treeCA = names(u"CN=Security", u"KVRPKI:Tree CA DN");
  ASSERT_EQ(treeCA.size(), 1u);
  EXPECT_NE(treeCA[0].find(u"CN=TreeCA.CN=Security"), std::u16string::npos);
  EXPECT_TRUE(anyStartsWith(acls(u"CN=Security"), "2 KVRPKI:Tree CA DN ", "[Public]"));

  // The certificate: subject, a CA, certificate and CRL signing, self-signed.
  const auto certs = octets(kCA, u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(certs.size(), 1u);
  const std::string der = writeFile("ca.der", certs[0]);
  const Outcome text = runProgram({kOpenSSL, "x509", "-inform", "DER", "-in", der, "-noout", "-text"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("CN = TreeCA"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("O = ACME"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("CA:TRUE"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Certificate Sign, CRL Sign"), std::string::npos) << text.out;
  const Outcome pem = runProgram({kOpenSSL, "x509", "-inform", "DER", "-in", der, "-out", dir_ + "/ca.pem"});
  ASSERT_EQ(pem.exit_code, 0) << pem.err;
  const Outcome verify = runProgram({kOpenSSL, "verify", "-CAfile", dir_ + "/ca.pem", dir_ + "/ca.pem"});
  EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;

  // A second creation: -1230 before anything is sent.
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbCreateCA, 1), 0);
  const char16_t* dn = nullptr;
  EXPECT_EQ(v_->CreateOrganizationalCA(kSrv1, u"Other", 1, 2048, u"CN=Other", 8, 0, 1, 2, 0, 0, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, &dn, 0),
            VRIQ_ERR_CA_EXISTS);
  EXPECT_TRUE(recorded(srv1, kVerbCreateCA).empty());
  EXPECT_EQ(v_->ObjectExists(u"CN=Other.CN=Security"), KVR_ERR_ENTRY_NOT_FOUND);

  // The host's ping reports the CA, read from the store.
  ASSERT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
  EXPECT_EQ(v_->CAOperational(), 1u);
}

// A process of its own opens the store afresh and still sees the CA in the host's ping.
TEST_F(CaTest, ThePingReportsTheCAAfterTheStoreIsOpenedAgain) {
  ASSERT_EQ(ensureCA(), kCA);
  const std::string password = writeFile("admin.password", std::vector<uint8_t>(
      vriqtest::kAdminPassword, vriqtest::kAdminPassword + sizeof vriqtest::kAdminPassword - 1));
  const char* db = std::getenv("KVR_TREE_DB");
  ASSERT_NE(db, nullptr);
  const Outcome o = runProgram({std::string(VRIQ_BUILD_DIR) + "/bin/demo-core", "ACME", "CN=admin.O=ACME", password,
                                "CN=SRV1.OU=Servers.O=ACME"},
                               "", {std::string("KVR_TREE_DB=") + db});
  ASSERT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("CA state 1"), std::string::npos) << o.out;
}

// The service takes version 1 only: version 2 is refused, version 1 (without the directory
// server name) makes the CA.
TEST_F(CaTest, VersionFallbackWithACappedService) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestCapVersion(srv1, kVerbCreateCA, 1), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbCreateCA, 1), 0);
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const char16_t* dn = nullptr;
  ASSERT_EQ(v_->CreateOrganizationalCA(kSrv1, u"TreeCA", 1, 2048, u".CN=TreeCA.O=ACME", 8, 0, now - 60,
                                       now + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &dn, 0),
            0);
  EXPECT_EQ(std::u16string(dn), kCA);
  const auto sent = recorded(srv1, kVerbCreateCA);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0], 2);
  EXPECT_EQ(sent[1][0], 1);
  EXPECT_LT(sent[1].size(), sent[0].size());
  EXPECT_EQ(octets(kCA, u"KVRPKI:Public Key Certificate").size(), 1u);
}

// With an extension list (version 3) a refusal is returned, and what the call made goes.
TEST_F(CaTest, RefusedExtensionListRollsTheCABack) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestCapVersion(srv1, kVerbCreateCA, 2), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbCreateCA, 1), 0);
  // extendedKeyUsage: OCSPSigning
  const uint8_t eku[] = {0x30, 0x13, 0x06, 0x03, 0x55, 0x1D, 0x25, 0x04, 0x0C, 0x30, 0x0A,
                         0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09};
  const VRIQ_ASN1_Extensions list{0, sizeof eku, eku, nullptr};
  const char16_t* dn = nullptr;
  EXPECT_EQ(v_->CreateOrganizationalCA(kSrv1, u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", 8, 0, 1000, 2000, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr, &list, &dn, 0),
            VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(recorded(srv1, kVerbCreateCA).size(), 1u);  // no fallback with a list
  EXPECT_EQ(v_->ObjectExists(kCA), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_TRUE(names(u"CN=Security", u"KVRPKI:Tree CA DN").empty());
  // The tree can still get its CA afterwards.
  c_.KVRTestResetControls();
  EXPECT_EQ(ensureCA(), kCA);
}

// Create mode 1 makes nothing: it sends the request for the CA found, and a refusal never
// deletes that CA.
TEST_F(CaTest, CreateModeOneNeverDeletesTheCAFound) {
  ASSERT_EQ(ensureCA(), kCA);
  const char16_t* dn = nullptr;
  EXPECT_EQ(v_->CreateOrganizationalCA(kSrv1, u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", 8, 0, 1000, 2000, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &dn, 1),
            VRIQ_ERR_CA_EXISTS);  // the service: this CA has its key already
  EXPECT_EQ(v_->ObjectExists(kCA), 0);
  EXPECT_EQ(v_->FindOrganizationalCA(&dn), 0);
}

namespace treeCaRefused {
using Modify = int32_t (*)(KVR_CONTEXT, uint32_t, const KVR_Value*);
Modify original = nullptr;
// The directory refuses the Security container's "KVRPKI:Tree CA DN" to this caller.
int32_t modify(KVR_CONTEXT c, uint32_t count, const KVR_Value* records) {
  for (uint32_t i = 0; i < count; ++i)
    if (std::u16string(records[i].attributeName) == u"KVRPKI:Tree CA DN") return KVR_ERR_NO_ACCESS;
  return original(c, count, records);
}
}  // namespace treeCaRefused

// A creation that fails after the CA object was made takes the object away again, so that
// the tree still has no CA and a retry makes it.
TEST_F(CaTest, ACreationRefusedAfterTheObjectWasMadeLeavesNoObjectBehind) {
  // An administrator of the Security container who may make and remove entries there and
  // read them, but write no attribute.
  kvr::TreeFixture& tree = vriqtest::Directory::instance().tree();
  ASSERT_EQ(tree.addUser("O=ACME", "secadmin", vriqtest::kUserPassword), 0);
  ASSERT_EQ(tree.grant("CN=Security", "[Entry Rights]", "CN=secadmin.O=ACME",
                       KVR_ENTRY_BROWSE | KVR_ENTRY_ADD | KVR_ENTRY_DELETE),
            0);
  ASSERT_EQ(tree.grant("CN=Security", "[All Attributes Rights]", "CN=secadmin.O=ACME", KVR_ATTR_READ), 0);
  auto secadmin = std::make_unique<VRIQ>();
  ASSERT_EQ(secadmin->SetTreeName(vriqtest::kTree), 0);
  ASSERT_EQ(secadmin->DSLogin(u"CN=secadmin.O=ACME", vriqtest::kUserPassword), 0);

  struct Case {
    const char* name;
    VRIQ* caller;
    bool treeCaDnRefused;  // by the directory, for a caller that may write everything else
  };
  const Case cases[] = {{"container administrator without attribute rights", secadmin.get(), false},
                        {"the Tree CA DN write refused", v_.get(), true}};
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<vriqtest::SlotOverride> refuse;
    if (c.treeCaDnRefused) {
      refuse = std::make_unique<vriqtest::SlotOverride>(vriq::binding::kList_ZQCModifyEntry,
                                                        reinterpret_cast<void*>(&treeCaRefused::modify));
      treeCaRefused::original = reinterpret_cast<treeCaRefused::Modify>(refuse->original());
    }
    const char16_t* dn = nullptr;
    EXPECT_EQ(c.caller->CreateOrganizationalCA(kSrv1, u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", 8, 0, now - 60,
                                               now + 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &dn,
                                               0),
              KVR_ERR_NO_ACCESS);
    refuse.reset();
    EXPECT_EQ(v_->ObjectExists(kCA), KVR_ERR_ENTRY_NOT_FOUND);
    EXPECT_TRUE(names(u"CN=Security", u"KVRPKI:Tree CA DN").empty());
    EXPECT_EQ(v_->FindOrganizationalCA(&dn), VRIQ_ERR_NO_ORGANIZATIONAL_CA);
  }
  EXPECT_EQ(ensureCA(), kCA);
}

TEST_F(CaTest, CreateOrganizationalCAArguments) {
  const char16_t* dn = nullptr;
  EXPECT_EQ(v_->CreateOrganizationalCA(nullptr, u"X", 1, 2048, u"CN=X", 8, 0, 1, 2, 0, 0, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, &dn, 0),
            VRIQ_ERR_BAD_PARAMETER);
  const uint8_t v[1] = {0};
  const VRIQ_AltName bad{9, 1, v};
  const VRIQ_ExtAltNames alt{1, 1, &bad};
  EXPECT_EQ(v_->CreateOrganizationalCA(kSrv1, u"X", 1, 2048, u"CN=X", 8, 0, 1, 2, 0, 0, nullptr, nullptr, &alt,
                                       nullptr, nullptr, &dn, 0),
            VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(v_->ObjectExists(u"CN=X.CN=Security"), KVR_ERR_ENTRY_NOT_FOUND);
}

TEST_F(CaTest, CAInfoWithoutCRLConfigurations) {
  ASSERT_EQ(ensureCA(), kCA);
  uint32_t count = 9;
  EXPECT_EQ(v_->GetCAInfo(kCA, &count), 0);
  EXPECT_EQ(count, 0u);
  uint32_t number = 0;
  const char16_t *dn = nullptr, *path = nullptr;
  EXPECT_EQ(v_->CRLConfigurationDN(0, &number, &dn, &path), VRIQ_ERR_NO_DATA);
}

}  // namespace
}  // namespace ca_e2e
