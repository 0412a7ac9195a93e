// Listing, naming, status and contents of key material objects that the test writes into
// the tree the way the PKI service lays them out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ca_fixture.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv3;

constexpr char kServers[] = "OU=Servers.O=ACME";
// The values below all differ, so a byte compare shows which attribute a result came from.
const std::vector<uint8_t> kCert = {0x30, 0x03, 0x02, 0x01, 0x01};
const std::vector<uint8_t> kRoot = {0x30, 0x04, 0x02, 0x02, 0x01, 0x02};
const std::vector<uint8_t> kLeafChain = {0x30, 0x03, 0x02, 0x01, 0x05};
const std::vector<uint8_t> kKey = {0xC0, 0xFF, 0xEE, 0x01};
const std::vector<uint8_t> kKeyFile = {0x4B, 0x46};
const std::vector<uint8_t> kExtraRoot1 = {0x30, 0x01, 0x00}, kExtraRoot2 = {0x30, 0x02, 0x05, 0x00};

// A chain value is a four-byte header followed by the certificate; the header is taken by value
// and grown in place.
std::vector<uint8_t> chainValue(std::vector<uint8_t> header, const std::vector<uint8_t>& der) {
  header.insert(header.end(), der.begin(), der.end());
  return header;
}

// SRV3's PRX service object with five KMO names, four of them real objects.
void provisionKMOs() {
  static const bool done = [] {
    kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
    const std::string s = kServers;
    // Each later step is guarded by ok: after the first failure the rest are skipped, and the
    // check further down aborts the run.
    bool ok = t.addEntry(s, "CN=SRV3 KM", "PRX:Service") == 0;
    vriqtest::addDNValue(kSrv3, u"PRX:Service DN", u"CN=SRV3 KM.OU=Servers.O=ACME");
    for (const char* kmo : {"CN=Full - SRV3", "CN=KeyOnly - SRV3", "CN=CertNoChain - SRV3",
                            "CN=IP AG 10\\.1\\.2\\.3 - SRV3"})
      ok = ok && t.addEntry(s, kmo, "KVRPKI:Key Material") == 0;
    const std::string full = "CN=Full - SRV3." + s;
    ok = ok && t.addOctets(full, "KVRPKI:Public Key Certificate", kCert) == 0;
    // The leaf at position 1 written big-endian, the root at position 2 little-endian, and a
    // value too short for its header.
    ok = ok && t.addOctets(full, "KVRPKI:Certificate Chain", chainValue({0x00, 0x00, 0x00, 0x01}, kLeafChain)) == 0;
    // The first two bytes hold the root flag and the last two the position: 01 00 02 00 is a root
    // at position 2.
    ok = ok && t.addOctets(full, "KVRPKI:Certificate Chain", chainValue({0x01, 0x00, 0x02, 0x00}, kRoot)) == 0;
    // Must be dropped by the reader: the contents test expects two chain certificates from these
    // three values.
    ok = ok && t.addOctets(full, "KVRPKI:Certificate Chain", {0x01, 0x00}) == 0;
    ok = ok && t.addOctets(full, "KVRPKI:Private Key", kKey) == 0;
    ok = ok && t.addOctets(full, "KVRPKI:Key File", kKeyFile) == 0;
    ok = ok && t.addOctets(full, "kvrpkiAdditionalRoots", kExtraRoot1) == 0;
    ok = ok && t.addOctets(full, "kvrpkiAdditionalRoots", kExtraRoot2) == 0;
    // This object and the next are incomplete on purpose. A key alone gives status 1, and a
    // certificate without a chain gives -1.
    ok = ok && t.addOctets("CN=KeyOnly - SRV3." + s, "KVRPKI:Private Key", kKey) == 0;
    ok = ok && t.addOctets("CN=CertNoChain - SRV3." + s, "KVRPKI:Public Key Certificate", kCert) == 0;
    // The doubled backslash is C++ escaping; the name holds one before each dot, which keeps the
    // dots from ending the name part.
    const std::string ip = "CN=IP AG 10\\.1\\.2\\.3 - SRV3." + s;
    ok = ok && t.addOctets(ip, "KVRPKI:Public Key Certificate", kCert) == 0;
    ok = ok && t.addOctets(ip, "KVRPKI:Certificate Chain", chainValue({0x01, 0x00, 0x01, 0x00}, kRoot)) == 0;
    if (!ok) std::abort();
    // The order matters: the names test expects the list reversed, with the value added last but
    // one at index 0.
    for (const char16_t* dn : {u"CN=Full - SRV3.OU=Servers.O=ACME", u"CN=KeyOnly - SRV3.OU=Servers.O=ACME",
                               u"CN=CertNoChain - SRV3.OU=Servers.O=ACME",
                               u"CN=IP AG 10\\.1\\.2\\.3 - SRV3.OU=Servers.O=ACME",
                               u"CN=SRV3.OU=Servers.O=ACME"})  // a value without " - "
      vriqtest::addDNValue(u"CN=SRV3 KM.OU=Servers.O=ACME", u"KVRPKI:Key Material DN", dn);
    return true;
  }();
  (void)done;
}

class KmoTest : public CaTest {
 protected:
  void SetUp() override {
    CaTest::SetUp();
    // Works on the tree and not on v_, so it needs no IsSkipped() check after the base SetUp.
    provisionKMOs();
  }
};

TEST_F(KmoTest, NamesOfTheServersKMOs) {
  uint32_t count = 0;
  ASSERT_EQ(v_->ReadKMONames(kSrv3, &count, nullptr), 0);
  EXPECT_EQ(count, 4u);  // the value without " - " is not listed
  std::vector<std::u16string> names;
  // The loop has no bound of its own. It ends when the library reports no data, which also shows
  // that nothing follows the last name.
  for (uint32_t i = 0;; ++i) {
    const char16_t* name = nullptr;
    const int32_t rc = v_->ServerCertificateName(i, &name);
    if (rc == VRIQ_ERR_NO_DATA) break;
    ASSERT_EQ(rc, 0);
    names.emplace_back(name);
  }
  // Pushed at the head: index 0 is the value read last.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"IP AG 10\\.1\\.2\\.3", u"CertNoChain", u"KeyOnly", u"Full"}));
  // Given a pointer for the list, the call hands it to the caller, who must free it; with null, as
  // above, the names are reached through the context.
  kmoNameStruct* own = nullptr;
  uint32_t ownCount = 0;
  ASSERT_EQ(v_->ReadKMONames(kSrv3, &ownCount, &own), 0);
  EXPECT_EQ(ownCount, 4u);
  freeKMONameList(&own);
  EXPECT_EQ(v_->ReadKMONames(nullptr, &count, nullptr), VRIQ_ERR_BAD_PARAMETER);
}

TEST_F(KmoTest, StatusOfEachKind) {
  // Status 3 does not depend on a private key: the IP AG object has a certificate and a chain but
  // no key, and reports the same as Full.
  struct Case {
    const char16_t* name;
    int32_t code, status;
  } cases[] = {
      {u"Full", 0, 3},
      {u"fULL", 0, 3},  // without regard to case
      {u"KeyOnly", 0, 1},
      {u"CertNoChain", 0, -1},
      {u"IP AG 10.1.2.3", 0, 3},  // the dots are escaped before the compare
      {u"Missing", VRIQ_ERR_NAME_NOT_FOUND, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vriqtest::utf8(c.name));
    // Set anew in each round, so the 99 expected for Missing shows that a failed lookup leaves the
    // status untouched.
    int32_t status = 99;
    EXPECT_EQ(v_->GetServerCertificateStatus(kSrv3, c.name, &status), c.code);
    EXPECT_EQ(status, c.status);
  }
  int32_t status = 99;
  // The direct call returns the missing attribute's code and still sets the status, while the call
  // by name above returns 0 for the same object.
  EXPECT_EQ(v_->GetKMOStatus(u"CN=KeyOnly - SRV3.OU=Servers.O=ACME", &status), KVR_ERR_ATTRIBUTE_NOT_FOUND);
  EXPECT_EQ(status, 1);
}

TEST_F(KmoTest, ContentsIntoTheContext) {
  uint32_t certLength = 0, chainCount = 0, rootIndex = 0, keyLength = 0, roots = 0, keyFileLength = 0;
  const uint8_t *cert = nullptr, *key = nullptr, *keyFile = nullptr;
  v_->mRootCertIndex = 7;  // left by an earlier read: never used
  // The first argument is a cache handle in the next test. Here 0xFFFFFFFF stands for no cache,
  // and the contents are then read through the context's own accessors.
  ASSERT_EQ(v_->VRIQGetServerKMOInfo(0xFFFFFFFF, kSrv3, u"Full", 0x1000, &certLength, &cert, &chainCount, &rootIndex,
                                     &keyLength, &key, &roots, &keyFileLength, &keyFile),
            0);
  EXPECT_EQ(std::vector<uint8_t>(cert, cert + certLength), kCert);
  EXPECT_EQ(std::vector<uint8_t>(key, key + keyLength), kKey);
  EXPECT_EQ(std::vector<uint8_t>(keyFile, keyFile + keyFileLength), kKeyFile);
  EXPECT_EQ(chainCount, 2u);
  // Counted from zero in chain order: the root at position 2 is ChainCert(1).
  EXPECT_EQ(rootIndex, 1u);
  EXPECT_EQ(roots, 2u);
  // ChainCertSize takes no index and gives the size for the latest ChainCert call, so it has to be
  // read before the next one is fetched: 5 bytes here, 6 for the root.
  const uint8_t* first = v_->ChainCert(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(first, first + v_->ChainCertSize()), kLeafChain);
  const uint8_t* second = v_->ChainCert(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(second, second + v_->ChainCertSize()), kRoot);
  uint32_t length = 0;
  const uint8_t* extra = nullptr;
  ASSERT_EQ(v_->AdditionRootsInfo(0, &length, &extra), 0);
  EXPECT_EQ(std::vector<uint8_t>(extra, extra + length), kExtraRoot2);  // newest first

  // A KMO without a root flag in its chain reports no root, not the last read's.
  ASSERT_EQ(v_->VRIQGetServerKMOInfo(0xFFFFFFFF, kSrv3, u"CertNoChain", 0, nullptr, nullptr, &chainCount, &rootIndex,
                                     nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(chainCount, 0u);
  EXPECT_EQ(rootIndex, 0xFFFFFFFFu);
  // This object has no private key, and the key read from Full must not stay behind.
  EXPECT_EQ(v_->mWrappedKey, nullptr);
}

TEST_F(KmoTest, ContentsIntoACacheInOrder) {
  int32_t cache = -1;
  ASSERT_EQ(VRIQT_CacheCreate(&cache), 0);
  ASSERT_EQ(v_->VRIQGetServerKMOInfo(static_cast<uint32_t>(cache), kSrv3, u"Full", 0x1000, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  // The order is part of what is tested: the certificate, the chain by position, the key, the key
  // file, then the additional roots with the newest first. The flagged chain entry is stored as a
  // root, not as a certificate.
  const struct {
    uint32_t type;
    std::vector<uint8_t> data;
  } want[] = {{VRIQT_CACHE_CERTIFICATE, kCert}, {VRIQT_CACHE_CERTIFICATE, kLeafChain}, {VRIQT_CACHE_ROOT, kRoot},
              {VRIQT_CACHE_WRAPPED_KEY, kKey}, {VRIQT_CACHE_KEY_FILE, kKeyFile},     {VRIQT_CACHE_ROOT, kExtraRoot2},
              {VRIQT_CACHE_ROOT, kExtraRoot1}};
  for (uint32_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    uint32_t type = 0, length = 0;
    const uint8_t* data = nullptr;
    ASSERT_EQ(VRIQT_CacheGetElement(cache, i, &type, &data, &length), 0);
    EXPECT_EQ(type, want[i].type);
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), want[i].data);
  }
  uint32_t type = 0, length = 0;
  const uint8_t* data = nullptr;
  // Seven elements use indexes 0 to 6, so index 7 must be empty.
  EXPECT_EQ(VRIQT_CacheGetElement(cache, std::size(want), &type, &data, &length), VRIQ_ERR_NO_DATA);
  // Without the flag nothing more is added.
  ASSERT_EQ(v_->VRIQGetServerKMOInfo(static_cast<uint32_t>(cache), kSrv3, u"Full", 0, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  // The same index is still empty after the second read, so the cache has not grown.
  EXPECT_EQ(VRIQT_CacheGetElement(cache, std::size(want), &type, &data, &length), VRIQ_ERR_NO_DATA);
  VRIQT_CacheFree(cache);
}

TEST_F(KmoTest, WrappedKeyAndObjectExists) {
  uint32_t length = 0;
  const uint8_t* key = nullptr;
  ASSERT_EQ(v_->VRIQGetWrappedServerKey(kSrv3, u"KeyOnly", &length, &key), 0);
  EXPECT_EQ(std::vector<uint8_t>(key, key + length), kKey);
  // The object exists but has no key, which gives a different code from an unknown name. The key
  // from the call before is dropped as well.
  EXPECT_EQ(v_->VRIQGetWrappedServerKey(kSrv3, u"CertNoChain", &length, &key), KVR_ERR_ATTRIBUTE_NOT_FOUND);
  EXPECT_EQ(v_->mWrappedKey, nullptr);
  EXPECT_EQ(v_->VRIQGetWrappedServerKey(kSrv3, u"Nope", &length, &key), VRIQ_ERR_NAME_NOT_FOUND);
  EXPECT_EQ(v_->ObjectExists(u"CN=Full - SRV3.OU=Servers.O=ACME"), 0);
  EXPECT_EQ(v_->ObjectExists(u"CN=Nope - SRV3.OU=Servers.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
}

TEST_F(KmoTest, CertificateNameOfAnEscapedKMODN) {
  const char16_t* name = nullptr;
  // The leading dot is accepted, the name ends before " - SRV3", and the escapes stay in the
  // result.
  ASSERT_EQ(v_->GetKMOCertificateName(u".CN=IP AG a\\.b\\.c\\.d - SRV3.OU=Servers.O=ACME", &name), 0);
  EXPECT_EQ(std::u16string(name), u"IP AG a\\.b\\.c\\.d");
  // Compares addresses, not text: the returned name lies in the context's own storage and must not
  // be freed by the caller.
  EXPECT_EQ(name, v_->mKMOCertificateName);
  // The separator has to be in the first name part. Here " - " appears only in the OU, so no
  // certificate name is found.
  EXPECT_EQ(v_->GetKMOCertificateName(u"CN=SRV3.OU=a - b", &name), VRIQ_ERR_NAME_PART_MISSING);
  EXPECT_EQ(v_->GetKMOCertificateName(nullptr, &name), VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace
}  // namespace ca_e2e
