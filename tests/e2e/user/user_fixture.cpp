/*
 * Builds throwaway X.509 certificates in DER and gives directory tests a fresh user entry and a
 * way to read its attribute values back. Each certificate carries, and is signed with, the same
 * process-wide RSA key, whatever issuer name it states. SetUp opens the administrator context that
 * octets, and through it infoValues, reads with, so neither can be used before SetUp has finished
 * or after TearDown.
 */
#include "user_fixture.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>

#include "toolkit/schema/schema_names.h"
#include "zenc_protocol/ossl_ptr.h"

namespace user_e2e {

namespace p = zenc_protocol;

namespace {

// Generated on the first call and kept for the life of the process, because RSA generation is
// slow; callers must not free it.
EVP_PKEY* sharedKey() {
  static EVP_PKEY* key = EVP_RSA_gen(2048);
  return key;
}

void setCN(X509_NAME* name, const std::string& cn) {
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ACME"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
}

}  // namespace

std::vector<uint8_t> makeCertificate(const CertSpec& spec) {
  p::X509Ptr cert(X509_new());
  // The encoded value 2 means X.509 v3, the version that allows the key usage extension added
  // below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), spec.serial);
  const int64_t now = time(nullptr);
  // Zero stands for a default: valid from a minute ago, for clock differences, until a day ahead.
  ASN1_TIME_set(X509_getm_notBefore(cert.get()), spec.notBefore != 0 ? spec.notBefore : now - 60);
  ASN1_TIME_set(X509_getm_notAfter(cert.get()), spec.notAfter != 0 ? spec.notAfter : now + 86400);
  setCN(X509_get_subject_name(cert.get()), spec.subjectCN);
  setCN(X509_get_issuer_name(cert.get()), spec.issuerCN);
  X509_set_pubkey(cert.get(), sharedKey());
  if (spec.keyUsage != nullptr) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    p::X509ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, spec.keyUsage));
    // X509_add_ext stores a copy, so ext still owns and frees its own object.
    X509_add_ext(cert.get(), ext.get(), -1);
  }
  // The signature covers all the fields set above, so signing has to come last.
  X509_sign(cert.get(), sharedKey(), EVP_sha256());
  const int n = i2d_X509(cert.get(), nullptr);
  std::vector<uint8_t> der(static_cast<size_t>(n));
  unsigned char* q = der.data();
  // The first call only measured; this one writes and moves q to the end, which is why der.data()
  // is not passed directly.
  i2d_X509(cert.get(), &q);
  return der;
}

void UserTest::SetUp() {
  DirectoryTest::SetUp();
  // A skip in the base SetUp returns only from that function, so it is checked again here before a
  // context is opened.
  if (IsSkipped()) return;
  v_ = adminContext();
}

void UserTest::TearDown() {
  v_.reset();
  DirectoryTest::TearDown();
}

std::u16string UserTest::newUser() {
  static std::atomic<int> next{0};
  // The counter separates users within a process and the pid separates test processes: the first
  // user of process 4242 is user0-4242, returned as CN=user0-4242.O=ACME.
  const std::string name = "user" + std::to_string(next++) + "-" + std::to_string(getpid());
  EXPECT_EQ(vriqtest::Directory::instance().tree().addUser("O=ACME", name, vriqtest::kUserPassword), 0);
  std::u16string dn = u"CN=";
  for (char ch : name) dn.push_back(static_cast<char16_t>(ch));
  return dn + u".O=ACME";
}

std::vector<std::vector<uint8_t>> UserTest::octets(const std::u16string& entry, const char16_t* attribute) {
  std::vector<std::vector<uint8_t>> out;
  const KVR_CONTEXT c = static_cast<KVR_CONTEXT>(v_->mContext);
  EXPECT_EQ(ZQCResolveName(c, 0x44, entry.c_str()), 0);
  const char16_t* attributes[] = {attribute, nullptr};
  KVR_ReadRequest request{};
  request.attributes = attributes;
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    uint32_t count = 0;
    if (ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, 65536, 65536, buffer.data(), &count) != 0 || count == 0)
      break;
    const auto* values = reinterpret_cast<const KVR_Value*>(buffer.data());
    for (uint32_t i = 0; i < count; ++i) {
      const auto* b = static_cast<const uint8_t*>(values[i].value);
      // A value of another syntax becomes an empty vector rather than being dropped, so the size
      // of the result still counts every value read; infoValues relies on that.
      if (values[i].syntax == KVR_SYNTAX_OCTETS)
        out.emplace_back(b, b + values[i].valueSize);
      else
        out.emplace_back();
    }
  }
  return out;
}

size_t UserTest::infoValues(const std::u16string& entry) {
  return octets(entry, UA_KVRPKI_USER_CERTIFICATE_INFO).size();
}

}  // namespace user_e2e
