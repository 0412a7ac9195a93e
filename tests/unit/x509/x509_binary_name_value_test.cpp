// Long binary name values in certificates that libcrypto makes and signs: the "#" hex form
// where it fits the name's room, else one unit per octet, so that no certificate whose
// subject decoded one unit per octet is refused for the longer hex form.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "../names/text16.h"
#include "toolkit/x509/cx509.h"
#include "zenc_protocol/ossl_ptr.h"
#include "vriq/vriq_codes.h"

namespace {

using zenc_protocol::BioPtr;
using zenc_protocol::X509Ptr;
using KeyPtr = zenc_protocol::PkeyPtr;

// A self-signed certificate whose subject is CN=x and an x500UniqueIdentifier BIT STRING
// holding `bits`, made and signed by libcrypto.
std::vector<uint8_t> certWithUniqueIdentifier(const std::vector<uint8_t>& bits, X509Ptr* keep) {
  KeyPtr key(EVP_EC_gen("P-256"));
  X509Ptr x(X509_new());
  if (!key || !x) return {};
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7);
  ASN1_TIME_set(X509_getm_notBefore(x.get()), 1700000000);
  ASN1_TIME_set(X509_getm_notAfter(x.get()), 1800000000);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("x"), 1, -1, 0);
  X509_NAME_add_entry_by_NID(name, NID_x500UniqueIdentifier, V_ASN1_BIT_STRING, bits.data(),
                             static_cast<int>(bits.size()), -1, 0);
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key.get());
  if (X509_sign(x.get(), key.get(), EVP_sha256()) == 0) return {};
  unsigned char* der = nullptr;
  const int n = i2d_X509(x.get(), &der);
  if (n <= 0) return {};
  std::vector<uint8_t> out(der, der + n);
  OPENSSL_free(der);
  *keep = std::move(x);
  return out;
}

// libcrypto's RFC 2253 text of the last attribute's value ("#" and the hex of its DER for
// a BIT STRING).
std::string lastValueAsRfc2253(X509* x) {
  const X509_NAME* name = X509_get_subject_name(x);
  X509_NAME* last = X509_NAME_new();
  X509_NAME_add_entry(last, X509_NAME_get_entry(name, X509_NAME_entry_count(name) - 1), -1, 0);
  BioPtr bio(BIO_new(BIO_s_mem()));
  X509_NAME_print_ex(bio.get(), last, 0, XN_FLAG_RFC2253);
  X509_NAME_free(last);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  const std::string text(data, static_cast<size_t>(n));
  return text.substr(text.find('=') + 1);
}

TEST(X509BinaryNameValue, TooLongForTheHexFormComesOneUnitPerOctet) {
  // Room for CN=x and the token leaves 487 units: 237 bit octets encode in 241 octets,
  // whose hex form (483 units) still leaves the 4 units a separator needs; 238 do not.
  struct Case {
    const char* name;
    size_t octets;
    bool zeroOctet;
    int32_t rc;
    bool hexForm;
  } cases[] = {
      {"237 octets in hex form", 237, false, 0, true},
      {"238 octets one unit per octet", 238, false, 0, false},
      {"300 octets one unit per octet", 300, false, 0, false},
      {"237 octets with a zero octet in hex form", 237, true, 0, true},
      {"238 octets with a zero octet fit neither form", 238, true, VRIQ_ERR_BUFFER_TOO_SMALL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bits(c.octets);
    // Odd octets: libcrypto then counts no unused bits.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(0x41 + (i % 13) * 2);
    if (c.zeroOctet) bits[10] = 0;
    X509Ptr x;
    const std::vector<uint8_t> der = certWithUniqueIdentifier(bits, &x);
    ASSERT_FALSE(der.empty());
    CX509 ours;
    ASSERT_EQ(ours.Decode(der.data(), static_cast<uint32_t>(der.size())), c.rc);
    if (c.rc != 0) continue;
    const std::string value = c.hexForm ? lastValueAsRfc2253(x.get()) : std::string(bits.begin(), bits.end());
    if (c.hexForm) {
      ASSERT_EQ(value.size(), 1 + 2 * (c.octets + 4));
    }
    EXPECT_EQ(utf8(ours.GetSubjectName()), "CN=x.x500UniqueIdentifier=" + value);
  }
}

}  // namespace
