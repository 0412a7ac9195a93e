// What the library sends for verbs 2, 3 and 4, byte by byte, as the stand-in's recording
// control keeps it. The expected payloads are written from the request layouts by hand.

#include <gtest/gtest.h>

#include "ca_fixture.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {
namespace {

using vriqtest::kSrv1;
using vriqtest::kSrv2;

constexpr uint32_t kVerbCreateCA = 2;
constexpr uint32_t kVerbCreateKeyPair = 3;
constexpr uint32_t kVerbSign = 4;

// No CA yet: the CA object is made, version 2 goes out, and on -1222 version 1 without the
// directory server name; then the CA object goes again.
TEST_F(CaTest, CreateOrganizationalCARequestAndItsFallback) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbCreateCA, 1), 0);
  ASSERT_EQ(c_.KVRTestInjectCode(srv1, kVerbCreateCA, VRIQ_ERR_UNSUPPORTED, 2), 0);
  const char16_t* caDN = nullptr;
  EXPECT_EQ(v_->CreateOrganizationalCA(kSrv1, u"GoldenCA", 1, 2048, u"CN=GoldenCA.O=ACME", 8, 0x100, 1000, 2000, 0,
                                       0, nullptr, nullptr, nullptr, nullptr, nullptr, &caDN, 0),
            VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(caDN, nullptr);
  const std::u16string server = directoryServerName(kSrv1);
  Bytes v2;
  v2.u32(2).u32(1).u32(2048).u32(0).u32(0).u32(8).u32(0x100).u32(1000).u32(2000);
  v2.str(u".CN=GoldenCA.O=ACME").zeros(2);           // the "." put in front, then pad
  v2.u32(0).u32(2).raw({0x00, 0x06}).zeros(2);        // keyCertSign and cRLSign, swapped
  v2.u32(0x100).u32(0);                               // basic constraints: a CA
  v2.u32(1).u32(0);                                   // no alternative names
  v2.u32(0x400).u32(0);                               // security attribute
  v2.str(u"GoldenCA");
  Bytes v1;
  v1.raw(v2.get());
  v2.str(server);
  std::vector<uint8_t> first = v1.get();
  first[0] = 1;
  const auto got = recorded(srv1, kVerbCreateCA);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], v2.get()) << toHex(got[0]) << "\nwant\n" << toHex(v2.get());
  EXPECT_EQ(got[1], first) << toHex(got[1]) << "\nwant\n" << toHex(first);
  // Rolled back: no object, and no tree CA that names it.
  EXPECT_EQ(v_->ObjectExists(u"CN=GoldenCA.CN=Security"), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(v_->FindOrganizationalCA(&caDN), VRIQ_ERR_NO_ORGANIZATIONAL_CA);
}

// Without an extension list: version 3, the certificate name escaped and not padded, the
// rights server last; on -1222 version 2 without the rights server.
TEST_F(CaTest, CreateKeyPairRequestAndItsFallback) {
  const uint32_t srv2 = serverId(kSrv2);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv2, kVerbCreateKeyPair, 1), 0);
  ASSERT_EQ(c_.KVRTestInjectCode(srv2, kVerbCreateKeyPair, VRIQ_ERR_UNSUPPORTED, 2), 0);
  EXPECT_EQ(v_->CreateServerCertificate(kSrv2, nullptr, u"IP AG a.b", 1, 2048, u"CN=srv.O=ACME", 8, 0, 1000, 2000,
                                        0, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_UNSUPPORTED);
  const std::u16string rights(v_->mDefaultDSReplicaServerDN);
  EXPECT_FALSE(rights.empty());
  Bytes v3;
  v3.u32(3).u32(1).u32(2048).u32(1).u32(0).u32(0x10).u32(8).u32(0).u32(1000).u32(2000);
  v3.str(u".CN=srv.O=ACME");   // 32 bytes, ends aligned
  v3.u32(1).u32(0);            // key usage default
  v3.u32(1).u32(0);            // basic constraints default
  v3.u32(1).u32(0);            // no alternative names
  v3.u32(0x100).u32(0);        // security attribute default
  v3.u32(0);                   // empty user DN
  v3.str(u"IP AG a\\.b");      // escaped, 10 units, no pad
  Bytes v2;
  v2.raw(v3.get());
  v3.str(rights);
  std::vector<uint8_t> second = v2.get();
  second[0] = 2;
  const auto got = recorded(srv2, kVerbCreateKeyPair);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], v3.get()) << toHex(got[0]) << "\nwant\n" << toHex(v3.get());
  EXPECT_EQ(got[1], second) << toHex(got[1]) << "\nwant\n" << toHex(second);
}

// With an extension list: version 4, the list, and the certificate name padded; -1222 is
// returned at once.
TEST_F(CaTest, CreateKeyPairWithExtensionListPadsTheName) {
  const uint32_t srv2 = serverId(kSrv2);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv2, kVerbCreateKeyPair, 1), 0);
  ASSERT_EQ(c_.KVRTestInjectCode(srv2, kVerbCreateKeyPair, VRIQ_ERR_UNSUPPORTED, 2), 0);
  const uint8_t der[5] = {0x30, 0x03, 0x06, 0x01, 0x00};
  const VRIQ_ASN1_Extensions ext{9, 5, der, nullptr};
  EXPECT_EQ(v_->CreateServerCertificate(kSrv2, nullptr, u"odd", 1, 2048, nullptr, 8, 0, 1000, 2000, 4, 1, nullptr,
                                        nullptr, nullptr, nullptr, &ext),
            VRIQ_ERR_UNSUPPORTED);
  const std::u16string rights(v_->mDefaultDSReplicaServerDN);
  Bytes v4;
  v4.u32(4).u32(1).u32(2048).u32(1).u32(1).u32(0x14).u32(8).u32(0).u32(1000).u32(2000);
  v4.u32(0);                       // no subject
  v4.u32(1).u32(0).u32(1).u32(0).u32(1).u32(0);
  v4.u32(0x10100).u32(0);          // private key flags add 0x10000
  v4.u32(1).u32(9).u32(5).raw({0x30, 0x03, 0x06, 0x01, 0x00}).zeros(3);
  v4.u32(0);
  v4.str(u"odd").zeros(2);         // 10 bytes, padded
  v4.str(rights);
  const auto got = recorded(srv2, kVerbCreateKeyPair);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], v4.get()) << toHex(got[0]) << "\nwant\n" << toHex(v4.get());
}

// A request with key usage and one dNSName; no extension list: version 1.
TEST_F(CaTest, SignCertificateRequestAsLaidOut) {
  const uint32_t srv1 = serverId(kSrv1);
  ASSERT_EQ(c_.KVRTestRecordRequests(srv1, kVerbSign, 1), 0);
  const std::vector<uint8_t> csr = {0x30, 0x03, 0x02, 0x01, 0x00};
  const uint8_t usage[2] = {0xA0, 0x00};  // digitalSignature, keyEncipherment
  const VRIQ_Extension keyUsage{0, 2, usage};
  const char16_t dns[] = u"a.b";
  const VRIQ_AltName name{2, 6, reinterpret_cast<const uint8_t*>(dns)};
  const VRIQ_ExtAltNames alt{7, 1, &name};
  // The service does not answer verb 4 yet in every build: whatever it says, the bytes count.
  (void)v_->GenerateCertificateFromCSR(kSrv1, csr.data(), 5, u"CN=x", 8, 0, 1000, 2000, &keyUsage, nullptr, &alt,
                                       nullptr, nullptr);
  Bytes want;
  want.u32(1).u32(5).raw(csr).zeros(3).u32(0).u32(0);
  want.u32(8).u32(0).u32(1000).u32(2000);
  want.str(u"CN=x");
  want.u32(0).u32(2).raw({0x00, 0xA0}).zeros(2);  // key usage, the two bytes swapped
  want.u32(1).u32(0);                             // basic constraints default
  want.u32(7).u32(12).raw({0x01, 0x00, 0x02, 0x00, 0x06, 0x00, 0x61, 0x00, 0x2E, 0x00, 0x62, 0x00});
  want.u32(0).u32(0);  // security attribute default
  want.u32(0);         // the empty key generation server DN
  const auto got = recorded(srv1, kVerbSign);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], want.get()) << toHex(got[0]) << "\nwant\n" << toHex(want.get());
}

}  // namespace
}  // namespace ca_e2e
