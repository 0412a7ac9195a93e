// Store Certificates through the library and the stand-in's service: the certificate list,
// the abbreviated name, the fallback and the rights.

#include "storage_fixture.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

// The list in its order, the root index from the argument when it lies in [1, count), else
// count - 1; the object's certificate and chain replaced, and read back through verb 5.
TEST_F(StorageTest, CertificateListRequestBytesAndWhatTheObjectHolds) {
  struct Case {
    const char* name;
    uint32_t rootIndexGiven;
    uint32_t rootIndexSent;
  };
  const Case cases[] = {{"root index 0", 0, 2}, {"root index = count", 3, 2}, {"root index 1", 1, 1},
                        {"root index past count", 7, 2}};
  const std::u16string dn = listedDn(u"Store Me");
  ASSERT_FALSE(dn.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c_.KVRTestResetControls();
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
    list(*v_, {&leaf_, &inter_.der, &root_.der});
    ASSERT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"store me", 0x101, c.rootIndexGiven, nullptr),
              0);
    Bytes want;
    want.u32(0).u32(0x100).str(dn).pad4().u32(3).u32(c.rootIndexSent);
    entry(want, leaf_);
    entry(want, inter_.der);
    entry(want, root_.der);
    const auto got = recorded(srv1_, kVerbStore);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], want.get()) << toHex(got[0]) << "\nwant\n" << toHex(want.get());

    EXPECT_EQ(octets(kKmo, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{leaf_});
    EXPECT_EQ(sorted(octets(kKmo, u"KVRPKI:Certificate Chain")),
              sorted({chainValue(c.rootIndexSent == 1, 1, inter_.der), chainValue(c.rootIndexSent == 2, 2, root_.der)}));
    ASSERT_EQ(v_->GetServerCertificates(kSrv1, u"Store Me", 0x02), 0);
    EXPECT_EQ(v_->NumberOfChainCerts(), 2u);
    EXPECT_EQ(v_->RootCertIndex(), c.rootIndexSent - 1);
    int32_t status = 0;
    EXPECT_EQ(v_->GetServerCertificateStatus(kSrv1, u"Store Me", &status), 0);
    EXPECT_EQ(status, 3);
  }
}

TEST_F(StorageTest, CertificateListRefusalsSendNothing) {
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  auto fresh = adminContext();
  EXPECT_EQ(fresh->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 0, nullptr),
            VRIQ_ERR_NO_CERT_LIST);
  list(*fresh, {&leaf_});
  EXPECT_EQ(fresh->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 0, nullptr),
            VRIQ_ERR_CERT_MISSING);
  EXPECT_EQ(fresh->StoreServerCertificatesFromCertificateList(nullptr, u"Store Me", 0, 0, nullptr),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(fresh->StoreServerCertificatesFromCertificateList(kSrv1, nullptr, 0, 0, nullptr), VRIQ_ERR_BAD_PARAMETER);
  // The list operations themselves: a remove of what is not there, a bad operation.
  uint32_t count = 9;
  EXPECT_EQ(fresh->CertificateList(ca_.data(), static_cast<uint32_t>(ca_.size()), 4, &count), VRIQ_ERR_NO_CERT_LIST);
  EXPECT_EQ(fresh->CertificateList(ca_.data(), static_cast<uint32_t>(ca_.size()), kAdd | 4, &count),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_TRUE(recorded(srv1_, kVerbStore).empty());
}

// A certificate whose key is not the object's private key changes nothing.
TEST_F(StorageTest, LeadingCertificateMustCarryTheObjectsKey) {
  const auto chainBefore = octets(kKmo, u"KVRPKI:Certificate Chain");
  list(*v_, {&ca_, &root_.der});
  EXPECT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 0, nullptr),
            VRIQ_ERR_KEY_MISMATCH);
  EXPECT_EQ(octets(kKmo, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{leaf_});
  EXPECT_EQ(octets(kKmo, u"KVRPKI:Certificate Chain"), chainBefore);
}

TEST(AbbreviateName, CertificateNameDashServerWithoutOneTrailingDot) {
  struct Case {
    const char* name;
    const char16_t* server;
    const char16_t* certificate;
    std::u16string want;
  };
  const Case cases[] = {
      {"trailing dot", u"CN=S.O=Org.", u"a\\.b", u"a\\.b - CN=S.O=Org"},
      {"no dot", u"CN=S.O=Org", u"web", u"web - CN=S.O=Org"},
      {"only one dot goes", u".CN=S.O=Org..", u"x", u"x - .CN=S.O=Org."},
  };
  VRIQ v;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t out[256] = {};
    ASSERT_EQ(v.VRIQAbbreviateName(c.server, c.certificate, out), 0);
    EXPECT_EQ(std::u16string(out), c.want);
  }
  // A name that would not fit in 256 units is refused, not cut.
  const std::u16string longName(250, u'n');
  char16_t out[256] = {};
  EXPECT_EQ(v.VRIQAbbreviateName(u"CN=S.O=Org", longName.c_str(), out), VRIQ_ERR_BAD_PARAMETER);
}

// No object for the name: the abbreviated name goes out, the service makes the object for
// itself and lists it, and the next store names the object by its DN.
TEST_F(StorageTest, AbbreviatedNameMakesTheObject) {
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  list(*v_, {&inter_.der, &root_.der});
  ASSERT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"a.b", 0, 0, nullptr), 0);
  const char16_t made[] = u"CN=a\\.b - SRV1.OU=Servers.O=ACME";
  EXPECT_EQ(octets(made, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{inter_.der});
  EXPECT_EQ(octets(made, u"KVRPKI:Certificate Chain"), std::vector<std::vector<uint8_t>>{chainValue(true, 1, root_.der)});
  const std::u16string dn = listedDn(u"a\\.b");
  ASSERT_FALSE(dn.empty());
  ASSERT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"A.B", 0, 0, nullptr), 0);
  const auto got = recorded(srv1_, kVerbStore);
  ASSERT_EQ(got.size(), 2u);
  Bytes first, second;
  first.u32(0).u32(0).str(u"a\\.b - CN=SRV1.OU=Servers.O=ACME").pad4().u32(2).u32(1);
  second.u32(0).u32(0).str(dn).pad4().u32(2).u32(1);
  for (Bytes* b : {&first, &second}) {
    entry(*b, inter_.der);
    entry(*b, root_.der);
  }
  EXPECT_EQ(got[0], first.get()) << toHex(got[0]);
  EXPECT_EQ(got[1], second.get()) << toHex(got[1]);
}

// The service takes no extra name: version 1 is answered -1222 and the library sends
// version 0 without it; -1222 to a request without extra name is returned after one.
TEST_F(StorageTest, UnsupportedFallsBackOnlyWithAnExtraName) {
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  list(*v_, {&leaf_, &ca_});
  ASSERT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 0, u"extra"), 0);
  const std::u16string dn = listedDn(u"Store Me");
  Bytes v0;
  v0.u32(0).u32(0).str(dn).pad4().u32(2).u32(1);
  entry(v0, leaf_);
  entry(v0, ca_);
  Bytes v1;
  v1.u32(1).raw(std::vector<uint8_t>(v0.get().begin() + 4, v0.get().end())).str(u"extra");
  auto got = recorded(srv1_, kVerbStore);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], v1.get()) << toHex(got[0]);
  EXPECT_EQ(got[1], v0.get()) << toHex(got[1]);

  c_.KVRTestResetControls();
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  ASSERT_EQ(c_.KVRTestInjectCode(srv1_, kVerbStore, VRIQ_ERR_UNSUPPORTED, 0), 0);
  EXPECT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 0, nullptr), VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(recorded(srv1_, kVerbStore).size(), 1u);
}

// The service writes as its server, but only for a caller with write on each attribute it
// replaces, and with the verb 3 right when it makes an object.
class StorageRightsTest : public StorageTest {
 protected:
  // A user who may list the server's key material objects, with write on these attributes
  // of the object.
  std::unique_ptr<VRIQ> user(const char* name, std::initializer_list<const char*> writable) {
    kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
    const std::string dn = std::string("CN=") + name + ".O=ACME";
    EXPECT_EQ(t.addUser("O=ACME", name, vriqtest::kUserPassword), 0);
    EXPECT_EQ(t.grant("CN=PRX Service - SRV1.OU=Servers.O=ACME", "KVRPKI:Key Material DN", dn, KVR_ATTR_READ), 0);
    EXPECT_EQ(t.grant("CN=SRV1.OU=Servers.O=ACME", "PRX:Service DN", dn, KVR_ATTR_READ), 0);
    for (const char* attribute : writable)
      EXPECT_EQ(t.grant("CN=Store Me - SRV1.OU=Servers.O=ACME", attribute, dn, KVR_ATTR_WRITE), 0);
    auto v = std::make_unique<VRIQ>();
    EXPECT_EQ(v->SetTreeName(vriqtest::kTree), 0);
    EXPECT_EQ(v->DSLogin(std::u16string(dn.begin(), dn.end()).c_str(), vriqtest::kUserPassword), 0);
    uint32_t listed = 0;
    EXPECT_EQ(v->ReadKMONames(kSrv1, &listed, nullptr), 0);  // the refusals are the service's
    list(*v, {&leaf_, &root_.der});
    return v;
  }
};

TEST_F(StorageRightsTest, CallerNeedsWriteOnEachAttributeReplaced) {
  const auto certificateBefore = octets(kKmo, u"KVRPKI:Public Key Certificate");
  const auto chainBefore = octets(kKmo, u"KVRPKI:Certificate Chain");
  struct Case {
    const char* name;
    std::initializer_list<const char*> writable;
  };
  const Case refused[] = {{"nothing", {}},
                          {"chain only", {"KVRPKI:Certificate Chain"}},
                          {"certificate only", {"KVRPKI:Public Key Certificate"}}};
  int n = 0;
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    auto v = user(("storer" + std::to_string(n++)).c_str(), c.writable);
    EXPECT_EQ(v->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 0, nullptr), KVR_ERR_NO_ACCESS);
    EXPECT_EQ(octets(kKmo, u"KVRPKI:Public Key Certificate"), certificateBefore);
    EXPECT_EQ(octets(kKmo, u"KVRPKI:Certificate Chain"), chainBefore);
  }
  auto v = user("storer-both", {"KVRPKI:Certificate Chain", "KVRPKI:Public Key Certificate"});
  EXPECT_EQ(v->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 0, nullptr), 0);
  EXPECT_EQ(octets(kKmo, u"KVRPKI:Certificate Chain"),
            std::vector<std::vector<uint8_t>>{chainValue(true, 1, root_.der)});
}

// Taking an object that no list names needs write on the PRX object's "KVRPKI:Key Material
// DN", even for a caller who may write the object's attributes.
TEST_F(StorageRightsTest, ListingAnObjectNeedsTheKeyMaterialListRight) {
  kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
  const char maker[] = "CN=maker.O=ACME";
  const char unlisted[] = "CN=Not Yet - SRV1.OU=Servers.O=ACME";
  auto v = user("maker", {});
  ASSERT_EQ(t.addEntry("OU=Servers.O=ACME", "CN=Not Yet - SRV1", "KVRPKI:Key Material"), 0);
  ASSERT_EQ(t.grant(unlisted, "[All Attributes Rights]", maker, KVR_ATTR_READ | KVR_ATTR_WRITE), 0);
  EXPECT_EQ(v->StoreServerCertificatesFromCertificateList(kSrv1, u"Not Yet", 0, 0, nullptr), KVR_ERR_NO_ACCESS);
  EXPECT_TRUE(octets(u"CN=Not Yet - SRV1.OU=Servers.O=ACME", u"KVRPKI:Certificate Chain").empty());
  EXPECT_TRUE(listedDn(u"Not Yet").empty());
  ASSERT_EQ(t.grant("CN=PRX Service - SRV1.OU=Servers.O=ACME", "KVRPKI:Key Material DN", maker,
                    KVR_ATTR_READ | KVR_ATTR_WRITE),
            0);
  EXPECT_EQ(v->StoreServerCertificatesFromCertificateList(kSrv1, u"Not Yet", 0, 0, nullptr), 0);
  EXPECT_FALSE(listedDn(u"Not Yet").empty());
  EXPECT_EQ(octets(u"CN=Not Yet - SRV1.OU=Servers.O=ACME", u"KVRPKI:Certificate Chain").size(), 1u);
}

}  // namespace
}  // namespace ca_e2e
