// StoreCertificates and StoreServerCertificates through the library and the stand-in's
// service: the flag table with the request bytes written by hand, the refusals that send
// nothing, PKCS#7 bags made by `openssl crl2pkcs7`, and the C interface functions.

#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>

#include "core/cinterface/pki_interface.h"
#include "storage_fixture.h"
#include "test_support/child_process.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;

constexpr uint32_t kChainKey = 0x100000;
constexpr uint32_t kObjectKey = 0x80000;

// The chain block as Get Certificates leaves it: entries padded between, not after the last.
void chainBlock(Bytes& b, const std::vector<const std::vector<uint8_t>*>& ders) {
  for (size_t i = 0; i < ders.size(); ++i) {
    if (i != 0) b.pad4();
    b.u32(static_cast<uint32_t>(ders[i]->size())).raw(*ders[i]);
  }
}

std::vector<uint8_t> chainCert(VRIQ& v, uint32_t index) {
  const uint8_t* p = v.ChainCert(index);
  return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + v.ChainCertSize());
}

class StoreCertificatesTest : public StorageTest {
 protected:
  // The context: mCert = leaf_ (from SetUp), the object certificate leaf_, the chain
  // inter_, root_ (root index 2) as stored on "Store Me", the CA's self-signed certificate.
  void holdEverything() {
    list(*v_, {&leaf_, &inter_.der, &root_.der});
    ASSERT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"Store Me", 0, 2, nullptr), 0);
    ASSERT_EQ(v_->GetServerCertificates(kSrv1, u"Store Me", 0x01), 0);
    ASSERT_EQ(v_->GetServerCertificates(kSrv1, u"Store Me", 0x02), 0);
    ASSERT_EQ(v_->GetCACertificates(kCa, 0x10), 0);
    ASSERT_EQ(v_->NumberOfChainCerts(), 2u);
    ASSERT_EQ(std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize()), leaf_);
  }

  std::vector<std::vector<uint8_t>> chainValues(const char16_t* kmo) { return sorted(octets(kmo, u"KVRPKI:Certificate Chain")); }
};

TEST_F(StoreCertificatesTest, FlagTableRequestBytesAndTheObjectAfter) {
  holdEverything();
  const std::u16string dn = listedDn(u"Store Me");
  ASSERT_FALSE(dn.empty());
  enum class Further { kNone, kChain, kObjectAndChain, kSelfSigned };
  struct Value {
    const std::vector<uint8_t>* der;
    bool root;
  };
  struct Case {
    const char* name;
    uint32_t flags, keyFlags, count, rootIndex;
    bool leading;
    Further further;
    std::vector<Value> chain;  // the object's chain after, by position from 1
  };
  const std::vector<Value> interRoot{{&inter_.der, false}, {&root_.der, true}};
  const Case cases[] = {
      {"0x01: mCert alone, the chain stays", 0x01, 0, 1, 1, true, Further::kNone, interRoot},
      {"0x04, key flags 0x100000: no leading certificate", 0x04, kChainKey, 3, 2, false, Further::kChain, interRoot},
      {"0x05, key flags 0x100000", 0x05, kChainKey, 3, 2, true, Further::kChain, interRoot},
      {"0x04, key flags 0x80000: the object certificate first", 0x04, kObjectKey, 4, 3, false,
       Further::kObjectAndChain, {{&leaf_, false}, {&inter_.der, false}, {&root_.der, true}}},
      {"0x10: the self-signed certificate", 0x10, 0, 2, 1, false, Further::kSelfSigned, {{&ca_, true}}},
      {"0x111: flags 0x100 sent", 0x111, 0, 2, 1, true, Further::kSelfSigned, {{&ca_, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c_.KVRTestResetControls();
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
    ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"Store Me", c.flags, c.keyFlags, nullptr, 0), 0);
    Bytes want;
    want.u32(0).u32(c.flags & 0x100).str(dn).pad4().u32(c.count).u32(c.rootIndex);
    entry(want, c.leading ? leaf_ : std::vector<uint8_t>());
    if (c.further == Further::kObjectAndChain) entry(want, leaf_);
    if (c.further == Further::kChain || c.further == Further::kObjectAndChain) chainBlock(want, {&inter_.der, &root_.der});
    if (c.further == Further::kSelfSigned) entry(want, ca_);
    const auto got = recorded(srv1_, kVerbStore);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], want.get()) << toHex(got[0]) << "\nwant\n" << toHex(want.get());
    EXPECT_EQ(octets(kKmo, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{leaf_});
    std::vector<std::vector<uint8_t>> values;
    for (size_t i = 0; i < c.chain.size(); ++i)
      values.push_back(chainValue(c.chain[i].root, static_cast<uint16_t>(i + 1), *c.chain[i].der));
    EXPECT_EQ(chainValues(kKmo), sorted(values));
  }

  // 0x02 with a certificate: it is the one further certificate; mCert is given up.
  c_.KVRTestResetControls();
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"Store Me", 0x02, 0, root_.der.data(),
                                        static_cast<uint32_t>(root_.der.size())),
            0);
  Bytes want;
  want.u32(0).u32(0).str(dn).pad4().u32(2).u32(1).u32(0);
  entry(want, root_.der);
  const auto got = recorded(srv1_, kVerbStore);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], want.get()) << toHex(got[0]);
  EXPECT_EQ(v_->Cert(), nullptr);
  EXPECT_EQ(chainValues(kKmo), std::vector<std::vector<uint8_t>>{chainValue(true, 1, root_.der)});
}

// The leading certificate comes only with 0x01 (or from a bag's leaf): with the chain alone
// (0x04) or the self-signed certificate alone (0x10) the certificate the context holds
// stays home, even one of another key, and the object keeps its own certificate. Only 0x01
// sends it, and the service then refuses it for its key.
TEST_F(StoreCertificatesTest, OnlyFlagOneLeadsWithTheContextsCertificate) {
  holdEverything();
  serverCertificate(u"Other Key", u"CN=other.acme.test.O=ACME");  // mCert: a certificate of another key
  ASSERT_NE(v_->Cert(), nullptr);
  ASSERT_EQ(v_->NumberOfChainCerts(), 2u);
  const std::vector<uint8_t> held(v_->Cert(), v_->Cert() + v_->CertSize());
  ASSERT_NE(held, leaf_);
  struct Case {
    const char* name;
    uint32_t flags, keyFlags;
    int32_t rc;
    bool leading;
  } cases[] = {
      {"0x04: the chain alone", 0x04, kChainKey, 0, false},
      {"0x10: the self-signed certificate alone", 0x10, 0, 0, false},
      {"0x05: the other key's certificate leads", 0x05, kChainKey, VRIQ_ERR_KEY_MISMATCH, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c_.KVRTestResetControls();
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
    EXPECT_EQ(v_->StoreServerCertificates(kSrv1, u"Store Me", c.flags, c.keyFlags, nullptr, 0), c.rc);
    const auto got = recorded(srv1_, kVerbStore);
    ASSERT_EQ(got.size(), 1u);
    const std::u16string dn = listedDn(u"Store Me");
    Bytes head;
    head.u32(0).u32(0).str(dn).pad4().u32(0).u32(0);
    ASSERT_GT(got[0].size(), head.get().size() + 4);
    const size_t at = head.get().size();
    const uint32_t leadingLength = uint32_t(got[0][at]) | uint32_t(got[0][at + 1]) << 8 |
                                   uint32_t(got[0][at + 2]) << 16 | uint32_t(got[0][at + 3]) << 24;
    EXPECT_EQ(leadingLength, c.leading ? held.size() : 0u);
    EXPECT_EQ(octets(kKmo, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{leaf_});
  }
}

TEST_F(StoreCertificatesTest, RefusalsSendNothing) {
  holdEverything();
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  struct Case {
    const char* name;
    VRIQ* v;
    uint32_t flags, keyFlags;
    int32_t want;
  };
  auto fresh = adminContext();  // no certificate, chain or self-signed certificate
  const Case cases[] = {
      {"0x03", v_.get(), 0x03, kChainKey, VRIQ_ERR_BAD_PARAMETER},
      {"0x06", v_.get(), 0x06, kChainKey, VRIQ_ERR_BAD_PARAMETER},
      {"0x12", v_.get(), 0x12, kChainKey, VRIQ_ERR_BAD_PARAMETER},
      {"0x14", v_.get(), 0x14, kChainKey, VRIQ_ERR_BAD_PARAMETER},
      {"no flag", v_.get(), 0x100, kChainKey, VRIQ_ERR_BAD_PARAMETER},
      {"0x04 with key flags 0", v_.get(), 0x04, 0, VRIQ_ERR_BAD_PARAMETER},
      {"0x01 without data or mCert", fresh.get(), 0x01, 0, VRIQ_ERR_BAD_PARAMETER},
      {"0x04 without a chain", fresh.get(), 0x04, kChainKey, VRIQ_ERR_NOT_READY},
      {"0x02 without data or chain", fresh.get(), 0x02, 0, VRIQ_ERR_NOT_READY},
      {"0x10 without a self-signed certificate", fresh.get(), 0x10, 0, VRIQ_ERR_NOT_READY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.v->StoreServerCertificates(kSrv1, u"Store Me", c.flags, c.keyFlags, nullptr, 0), c.want);
  }
  EXPECT_EQ(v_->StoreCertificates(nullptr, kKmo, 0x01, 0, nullptr, 0, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->StoreCertificates(kSrv1, nullptr, 0x01, 0, nullptr, 0, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(v_->StoreServerCertificates(kSrv1, nullptr, 0x01, 0, nullptr, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_TRUE(recorded(srv1_, kVerbStore).empty());
}

// The service takes only X.509 certificates in DER, each exactly its bytes.
TEST_F(StoreCertificatesTest, TheServiceRefusesWhatIsNotOneCertificate) {
  std::vector<uint8_t> longer = leaf_;
  longer.push_back(0);
  std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'e', 'r', 't'};
  for (const std::vector<uint8_t>* data : {&longer, &text}) {
    EXPECT_EQ(v_->StoreServerCertificates(kSrv1, u"Store Me", 0x01, 0, data->data(), static_cast<uint32_t>(data->size())),
              VRIQ_ERR_DECODE);
    EXPECT_EQ(v_->StoreServerCertificates(kSrv1, u"Store Me", 0x02, 0, data->data(), static_cast<uint32_t>(data->size())),
              VRIQ_ERR_DECODE);
  }
  EXPECT_EQ(octets(kKmo, u"KVRPKI:Public Key Certificate"), std::vector<std::vector<uint8_t>>{leaf_});
}

// A server's key material object whose key the service made and sent as a request, a leaf
// for that key under inter_, and bags made by `openssl crl2pkcs7`.
class BagTest : public StoreCertificatesTest {
 protected:
  void SetUp() override {
    StoreCertificatesTest::SetUp();
    if (IsSkipped()) return;
    serverCertificate(u"Bag Me", u"CN=bag.acme.test.O=ACME", 0x4);
    if (HasFatalFailure()) return;
    const unsigned char* p = v_->CSR();
    X509_REQ* request = d2i_X509_REQ(nullptr, &p, static_cast<long>(v_->mCSRSize));
    ASSERT_NE(request, nullptr);
    test_chain::KeyRef key(X509_REQ_get_pubkey(request), EVP_PKEY_free);
    X509_REQ_free(request);
    bagLeaf_ = test_chain::make("Bag Leaf", &inter_, false, -60, 86400, 7, key).der;
    // "Root Holder" keeps root_ as its one chain certificate, for the context to read.
    list(*v_, {&inter_.der, &root_.der});
    ASSERT_EQ(v_->StoreServerCertificatesFromCertificateList(kSrv1, u"Root Holder", 0, 0, nullptr), 0);
    bagDn_ = listedDn(u"Bag Me");
    ASSERT_FALSE(bagDn_.empty());
  }
  // The context's chain: root_ alone.
  void holdRoot(VRIQ& v) {
    ASSERT_EQ(v.GetServerCertificates(kSrv1, u"Root Holder", 0x02), 0);
    ASSERT_EQ(v.NumberOfChainCerts(), 1u);
  }
  std::vector<uint8_t> bag(const std::vector<const std::vector<uint8_t>*>& ders) {
    const std::string pem = dir_.empty() ? writeFile("certs.pem", {}) : dir_ + "/certs.pem";
    test_chain::writePem(pem, ders);
    const std::string out = dir_ + "/bag.p7b";
    EXPECT_EQ(runProgram({kOpenSSL, "crl2pkcs7", "-nocrl", "-certfile", pem, "-outform", "DER", "-out", out}).exit_code,
              0);
    return readFile(out);
  }
  std::vector<std::vector<uint8_t>> certificate() { return octets(bagKmo(), u"KVRPKI:Public Key Certificate"); }
  static const char16_t* bagKmo() { return u"CN=Bag Me - SRV1.OU=Servers.O=ACME"; }
  std::u16string bagDn_;
  std::vector<uint8_t> bagLeaf_;
  test_chain::Cert unrelated_ = test_chain::make("Unrelated", nullptr, true);
};

// Leaf, intermediate and root in either order, or without the root, which the context's one
// chain certificate then gives: the leaf leads, the rest is the chain, in the request, in
// the context and on the object.
TEST_F(BagTest, BagsInAnyOrderBecomeLeafAndChain) {
  struct Case {
    const char* name;
    std::vector<const std::vector<uint8_t>*> order;
  };
  const Case cases[] = {{"leaf inter root", {&bagLeaf_, &inter_.der, &root_.der}},
                        {"root leaf inter", {&root_.der, &bagLeaf_, &inter_.der}},
                        {"leaf inter, the root from the context", {&bagLeaf_, &inter_.der}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    holdRoot(*v_);
    c_.KVRTestResetControls();
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
    const std::vector<uint8_t> data = bag(c.order);
    ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"Bag Me", 0x01, 0, data.data(), static_cast<uint32_t>(data.size())), 0);
    Bytes want;
    want.u32(0).u32(0).str(bagDn_).pad4().u32(3).u32(2);
    entry(want, bagLeaf_);
    entry(want, inter_.der);
    entry(want, root_.der);
    const auto got = recorded(srv1_, kVerbStore);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], want.get()) << toHex(got[0]) << "\nwant\n" << toHex(want.get());
    EXPECT_EQ(std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize()), bagLeaf_);
    ASSERT_EQ(v_->NumberOfChainCerts(), 2u);
    EXPECT_EQ(chainCert(*v_, 0), inter_.der);
    EXPECT_EQ(chainCert(*v_, 1), root_.der);
    EXPECT_EQ(v_->mNumberOfPKCS7Certs, 0u);
    EXPECT_EQ(certificate(), std::vector<std::vector<uint8_t>>{bagLeaf_});
    EXPECT_EQ(chainValues(bagKmo()), sorted({chainValue(false, 1, inter_.der), chainValue(true, 2, root_.der)}));
  }
}

// A certificate outside the chain: the bag is not taken, and the service refuses its bytes
// as a certificate.
TEST_F(BagTest, AnUnrelatedCertificateStoresNothing) {
  holdRoot(*v_);
  const std::vector<uint8_t> data = bag({&bagLeaf_, &inter_.der, &root_.der, &unrelated_.der});
  EXPECT_EQ(v_->StoreServerCertificates(kSrv1, u"Bag Me", 0x01, 0, data.data(), static_cast<uint32_t>(data.size())),
            VRIQ_ERR_DECODE);
  EXPECT_TRUE(certificate().empty());
  EXPECT_TRUE(octets(bagKmo(), u"KVRPKI:Certificate Chain").empty());
}

// Without a one-certificate chain in the context a bag is refused before anything is sent,
// never sent as if it were a certificate.
TEST_F(BagTest, ABagWithoutTheContextsChainIsRefused) {
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  auto fresh = adminContext();
  const std::vector<uint8_t> data = bag({&bagLeaf_, &inter_.der});
  EXPECT_EQ(fresh->StoreServerCertificates(kSrv1, u"Bag Me", 0x01, 0, data.data(), static_cast<uint32_t>(data.size())),
            VRIQ_ERR_CERT_MISSING);
  EXPECT_TRUE(recorded(srv1_, kVerbStore).empty());
}

// Bags of one certificate: a self-signed one is the whole chain with no leading one; another
// is the leading one, or with 0x02 the one further certificate.
TEST_F(BagTest, BagsOfOneCertificate) {
  struct Case {
    const char* name;
    const std::vector<uint8_t>* only;
    uint32_t flags, count;
    bool leading;
    size_t contextChain, bagList;
  };
  const Case cases[] = {{"self-signed", &root_.der, 0x01, 2, false, 1, 1},
                        {"a leaf with 0x01", &bagLeaf_, 0x01, 1, true, 1, 0},
                        {"a leaf with 0x02", &bagLeaf_, 0x02, 2, false, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    holdRoot(*v_);
    c_.KVRTestResetControls();
    ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
    const std::vector<uint8_t> data = bag({c.only});
    ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"Bag Me", c.flags, 0, data.data(), static_cast<uint32_t>(data.size())),
              0);
    Bytes want;
    want.u32(0).u32(0).str(bagDn_).pad4().u32(c.count).u32(1);
    entry(want, c.leading ? bagLeaf_ : std::vector<uint8_t>());
    if (c.count == 2) entry(want, *c.only);
    const auto got = recorded(srv1_, kVerbStore);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], want.get()) << toHex(got[0]) << "\nwant\n" << toHex(want.get());
    EXPECT_EQ(v_->NumberOfChainCerts(), c.contextChain);
    EXPECT_EQ(v_->mNumberOfPKCS7Certs, c.bagList);
  }
  EXPECT_EQ(certificate(), std::vector<std::vector<uint8_t>>{bagLeaf_});
  EXPECT_EQ(chainValues(bagKmo()), std::vector<std::vector<uint8_t>>{chainValue(true, 1, bagLeaf_)});
}

// The extra name goes only to an object that exists (and there falls back on -1222); a new
// object gets the abbreviated name without it.
TEST_F(StoreCertificatesTest, ExtraNameOnlyForAnExistingObject) {
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"Store Me", 0x01, 0, nullptr, 0, u"extra"), 0);
  ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"Fresh One", 0x02, 0, root_.der.data(),
                                        static_cast<uint32_t>(root_.der.size()), u"extra"),
            0);
  Bytes v1, v0, fresh;
  v1.u32(1).u32(0).str(listedDn(u"Store Me")).pad4().u32(1).u32(1);
  entry(v1, leaf_);
  v0.raw(v1.get());
  v1.str(u"extra");
  std::vector<uint8_t> first = v0.get();
  first[0] = 0;
  fresh.u32(0).u32(0).str(u"Fresh One - CN=SRV1.OU=Servers.O=ACME").pad4().u32(2).u32(1).u32(0);
  entry(fresh, root_.der);
  const auto got = recorded(srv1_, kVerbStore);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], v1.get()) << toHex(got[0]);
  EXPECT_EQ(got[1], first) << toHex(got[1]);
  EXPECT_EQ(got[2], fresh.get()) << toHex(got[2]);
}

// The C functions of the interface forward to the operations; the list's store sends no
// extra name.
// The extra name starts at the next multiple of 4 of the request as written: a chain the
// context holds but does not send (flag 0x01), of a length that is no multiple of 4, adds no
// padding, which would put the name off its alignment.
TEST_F(StoreCertificatesTest, ExtraNameFollowsTheAlignmentOfTheRequestItself) {
  ASSERT_EQ(std::vector<uint8_t>(v_->Cert(), v_->Cert() + v_->CertSize()), leaf_);
  auto* odd = static_cast<uint8_t*>(std::malloc(5));
  ASSERT_NE(odd, nullptr);
  const uint8_t block[5] = {1, 0, 0, 0, 0x30};  // one entry of one octet: 5 bytes
  std::memcpy(odd, block, sizeof block);
  std::free(v_->mChainCerts);
  v_->mChainCerts = odd;
  v_->mChainCertsSize = 5;
  v_->mNumberOfChainCerts = 1;
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  ASSERT_EQ(v_->StoreServerCertificates(kSrv1, u"Store Me", 0x01, 0, nullptr, 0, u"extra"), 0);
  Bytes want;
  want.u32(1).u32(0).str(listedDn(u"Store Me")).pad4().u32(1).u32(1);
  entry(want, leaf_);
  want.str(u"extra");
  const auto got = recorded(srv1_, kVerbStore);
  ASSERT_EQ(got.size(), 2u);  // the service takes version 0 only: sent again without the name
  EXPECT_EQ(got[0], want.get()) << toHex(got[0]);
}

TEST_F(StoreCertificatesTest, CInterface) {
  VRIQ_HANDLE h = 0;
  ASSERT_EQ(VRIQCreateContext(&h), 0);
  ASSERT_EQ(VRIQSetTreeName(h, vriqtest::kTree), 0);
  ASSERT_EQ(VRIQDSLogin(h, vriqtest::kAdmin, vriqtest::kAdminPassword), 0);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1_, kVerbStore, 1), 0);
  uint32_t count = 0;
  ASSERT_EQ(VRIQCertificateList(h, root_.der.data(), static_cast<uint32_t>(root_.der.size()), kAdd, &count), 0);
  ASSERT_EQ(VRIQCertificateList(h, leaf_.data(), static_cast<uint32_t>(leaf_.size()), kAdd, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(VRIQStoreServerCertificatesFromCertificateList(h, kSrv1, u"Store Me", 0, 0), 0);
  EXPECT_EQ(VRIQStoreServerCertificates(h, kSrv1, u"Store Me", 0x01, 0, leaf_.data(), static_cast<uint32_t>(leaf_.size())),
            0);
  EXPECT_EQ(VRIQStoreServerCertificates(h, kSrv1, u"Store Me", 0x03, 0, nullptr, 0), VRIQ_ERR_BAD_PARAMETER);
  VRIQFreeContext(h);
  const std::u16string dn = listedDn(u"Store Me");
  Bytes fromList, one;
  fromList.u32(0).u32(0).str(dn).pad4().u32(2).u32(1);
  entry(fromList, leaf_);
  entry(fromList, root_.der);
  one.u32(0).u32(0).str(dn).pad4().u32(1).u32(1);
  entry(one, leaf_);
  const auto got = recorded(srv1_, kVerbStore);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], fromList.get()) << toHex(got[0]);
  EXPECT_EQ(got[1], one.get()) << toHex(got[1]);
  EXPECT_EQ(chainValues(kKmo), std::vector<std::vector<uint8_t>>{chainValue(true, 1, root_.der)});
}

}  // namespace
}  // namespace ca_e2e
