// What a CA key written through Write Key may change: only a CA certificate of the written
// key is taken, and only the tree's CA (the one the Security container names) speaks for its
// host in the ping, whatever other object of the CA class names that host.

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "key_transfer_fixture.h"
#include "vriq/vriq_codes.h"

namespace key_transfer_e2e {
namespace {

using vriqtest::kSrv1;

constexpr char16_t kCaDn[] = u"CN=TreeCA.CN=Security";
constexpr uint32_t kCaValidity = 2;  // GetServerInfo: the hosted CA's validity pair

// A self-signed certificate of the key with the extensions given ("name:value" as the
// openssl configuration writes them), valid for `days` from a minute ago.
std::vector<uint8_t> selfSigned(EVP_PKEY* key, const char* cn, std::vector<std::pair<int, const char*>> extensions,
                                int days = 1) {
  p::X509Ptr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 77);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 86400);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    p::X509ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    EXPECT_TRUE(ext);
    X509_add_ext(cert.get(), ext.get(), -1);
  }
  X509_sign(cert.get(), key, EVP_sha256());
  std::vector<uint8_t> der(size_t(i2d_X509(cert.get(), nullptr)));
  unsigned char* q = der.data();
  i2d_X509(cert.get(), &q);
  return der;
}

// Seconds since 1970 of a certificate's validity, as libcrypto reads it.
std::pair<uint32_t, uint32_t> validityOf(const std::vector<uint8_t>& der) {
  const unsigned char* q = der.data();
  p::X509Ptr cert(d2i_X509(nullptr, &q, long(der.size())));
  EXPECT_TRUE(cert);
  auto seconds = [](const ASN1_TIME* t) {
    struct tm tm {};
    EXPECT_EQ(ASN1_TIME_to_tm(t, &tm), 1);
    return uint32_t(timegm(&tm));
  };
  return {seconds(X509_get0_notBefore(cert.get())), seconds(X509_get0_notAfter(cert.get()))};
}

class CaKeyWriteTest : public KeyTransferTest {};

// A user who is supervisor of a container of its own has a CA-class object there that
// names SRV1 as its host, with a key and a one-day certificate: SRV1's ping reports no CA
// while the tree has none, and the tree CA's validity once it has one.
TEST_F(CaKeyWriteTest, ThePingReportsTheTreesCaOnlyWhateverOtherCaObjectNamesTheHost) {
  kvr::TreeFixture& tree = vriqtest::Directory::instance().tree();
  const std::u16string mallory = newUser("mallory");
  ASSERT_EQ(tree.addContainer("O=ACME", "Own"), 0);
  ASSERT_EQ(tree.grant("OU=Own.O=ACME", "[Entry Rights]", vriqtest::utf8(mallory.c_str()), KVR_ENTRY_SUPERVISOR), 0);
  // Made before the tree's CA, so that its entry comes first.
  ASSERT_EQ(tree.addEntry("OU=Own.O=ACME", "CN=Own CA", "KVRPKI:Certificate Authority"), 0);
  vriqtest::addDNValue(u"CN=Own CA.OU=Own.O=ACME", u"Host Server", kSrv1);
  ASSERT_EQ(tree.grant("CN=Own CA.OU=Own.O=ACME", "[All Attributes Rights]", vriqtest::utf8(kSrv1),
                       KVR_ATTR_SUPERVISOR),
            0);
  p::PkeyPtr key = rsa2048();
  const auto own = selfSigned(key.get(), "Own CA", {{NID_basic_constraints, "critical,CA:TRUE"},
                                                     {NID_key_usage, "critical,keyCertSign,cRLSign"}});
  auto m = login(mallory.c_str());
  ASSERT_EQ(m->WriteCAKey(kSrv1, 0, importKey(key.get()), 1, 0, uint32_t(own.size()), own.data(), 0, nullptr, 0,
                          nullptr, context_, u"CN=Own CA.OU=Own.O=ACME"),
            0);
  ASSERT_EQ(v_->GetServerInfo(kSrv1, kCaValidity), 0);
  EXPECT_EQ(v_->CAOperational(), 0u);

  ASSERT_EQ(ensureCA(), kCaDn);
  const auto certs = octets(kCaDn, u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(certs.size(), 1u);
  const auto [from, to] = validityOf(certs[0]);
  ASSERT_EQ(v_->GetServerInfo(kSrv1, kCaValidity), 0);
  EXPECT_EQ(v_->CAOperational(), 1u);
  EXPECT_EQ(v_->MaxValidFromTime(), from);
  EXPECT_EQ(v_->MaxValidToTime(), to);
  EXPECT_NE(v_->MaxValidToTime(), validityOf(own).second);
}

// Write Key of the tree's CA key takes a CA certificate of that key only; a refused one
// leaves the CA's key and certificate as they were.
TEST_F(CaKeyWriteTest, ACaKeyComesWithACaCertificateOfThatKey) {
  ASSERT_EQ(ensureCA(), kCaDn);
  const p::PkeyPtr before = storedCaKey();
  const auto certificate = octets(kCaDn, u"KVRPKI:Public Key Certificate");
  p::PkeyPtr key = rsa2048(), other = rsa2048();
  struct Case {
    const char* name;
    std::vector<uint8_t> certificate;
    bool asExtraData;  // no certificate, the self-signed one as the extra data
    int32_t expected;
  };
  const Case cases[] = {
      {"no basic constraints", selfSigned(key.get(), "TreeCA", {}), false, VRIQ_ERR_BAD_PARAMETER},
      {"not a CA", selfSigned(key.get(), "TreeCA", {{NID_basic_constraints, "critical,CA:FALSE"}}), false,
       VRIQ_ERR_BAD_PARAMETER},
      {"a CA that may not sign certificates",
       selfSigned(key.get(), "TreeCA",
                  {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,digitalSignature"}}),
       false, VRIQ_ERR_BAD_PARAMETER},
      {"not a CA, as the extra data", selfSigned(key.get(), "TreeCA", {}), true, VRIQ_ERR_BAD_PARAMETER},
      {"a CA certificate of another key",
       selfSigned(other.get(), "TreeCA", {{NID_basic_constraints, "critical,CA:TRUE"}}), false,
       VRIQ_ERR_KEY_MISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t length = uint32_t(c.certificate.size());
    const int32_t rc =
        c.asExtraData
            ? v_->WriteCAKey(kSrv1, 0, importKey(key.get()), 0, 0, 0, nullptr, 0, nullptr, length,
                             c.certificate.data(), context_, kCaDn)
            : v_->WriteCAKey(kSrv1, 0, importKey(key.get()), 1, 0, length, c.certificate.data(), 0, nullptr, 0,
                             nullptr, context_, kCaDn);
    EXPECT_EQ(rc, c.expected);
    EXPECT_EQ(EVP_PKEY_eq(storedCaKey().get(), before.get()), 1);
    EXPECT_EQ(octets(kCaDn, u"KVRPKI:Public Key Certificate"), certificate);
  }
  // A CA certificate of the key, with or without a key usage, is taken.
  const auto withUsage = selfSigned(key.get(), "TreeCA", {{NID_basic_constraints, "critical,CA:TRUE"},
                                                          {NID_key_usage, "critical,keyCertSign,cRLSign"}});
  ASSERT_EQ(v_->WriteCAKey(kSrv1, 0, importKey(key.get()), 1, 0, uint32_t(withUsage.size()), withUsage.data(), 0,
                           nullptr, 0, nullptr, context_, kCaDn),
            0);
  EXPECT_EQ(EVP_PKEY_eq(storedCaKey().get(), key.get()), 1);
}

}  // namespace
}  // namespace key_transfer_e2e
