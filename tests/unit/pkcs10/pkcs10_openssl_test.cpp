// Requests made by `openssl req` (tests/data/pkcs10/make-fixtures.sh) against libcrypto's
// own parse: subject text, modulus, exponent, key size, version and signature algorithm.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <map>
#include <string>

#include "csr_access.h"
#include "der_fixtures.h"
#include "vriq/vriq_codes.h"

namespace {

// Certificate name text from libcrypto's entries: token and UTF-8 value, DER order, ".".
std::string expectedName(const X509_NAME* name) {
  // Seven attribute types are mapped, keyed by libcrypto's NID, and the lookup below reports a
  // test failure for a fixture that uses another one.
  static const std::map<int, std::string> tokens = {
      {NID_countryName, "C="},           {NID_stateOrProvinceName, "S="},
      {NID_localityName, "L="},          {NID_organizationName, "O="},
      {NID_organizationalUnitName, "OU="}, {NID_commonName, "CN="},
      {NID_pkcs9_emailAddress, "E="},
  };
  std::string out;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    const auto token = tokens.find(OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)));
    if (token == tokens.end()) ADD_FAILURE() << "fixture uses an unmapped attribute";
    unsigned char* value = nullptr;
    // ASN1_STRING_to_UTF8 converts from whatever string type the entry uses, allocates the result
    // and returns its length in bytes. The buffer belongs to this loop and is freed once its text
    // has been appended.
    const int n = ASN1_STRING_to_UTF8(&value, X509_NAME_ENTRY_get_data(e));
    // The separator goes between entries, so C=US followed by O=ACME gives "C=US.O=ACME" with no
    // dot at either end.
    if (!out.empty()) out += ".";
    out += token->second + std::string(reinterpret_cast<char*>(value), n);
    OPENSSL_free(value);
  }
  return out;
}

std::string oidText(const ASN1_OBJECT* object) {
  char dotted[128];
  // The last argument asks for the numeric form; with 0 a known identifier would come back as its
  // name.
  OBJ_obj2txt(dotted, sizeof dotted, object, 1);
  std::string out = "{";
  // Blanks replace the dots to match the decoder's notation: 1.2.840 becomes {1 2 840}.
  for (const char* p = dotted; *p; ++p) out += *p == '.' ? ' ' : *p;
  return out + "}";
}

// With bn null on entry, libcrypto allocates the number and the caller must free it. BN_bn2bin
// writes big-endian bytes without leading zeros, which is why the decoder's value is stripped
// before the two are compared.
Bytes bignum(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1);
  Bytes out(BN_num_bytes(bn));
  BN_bn2bin(bn, out.data());
  BN_free(bn);
  return out;
}

// A DER INTEGER whose top bit is set carries a zero byte in front to stay positive, so a modulus
// stored as 00 C1 ... is compared as C1 .... An exponent of 01 00 01 is returned unchanged.
Bytes withoutLeadingZeros(const QASN1_entryBlock* b) {
  uint32_t i = 0;
  while (i < b->length && b->data[i] == 0) ++i;
  return Bytes(b->data + i, b->data + b->length);
}

// The flag is the value the decoder must store for the file's signature algorithm: 4 for the SHA-1
// fixtures, 2 for the MD5 one.
struct Fixture {
  const char* file;
  uint32_t flag;
};
const Fixture kAccepted[] = {
    {"pkcs10/sha1-rsa2048.der", 4},
    {"pkcs10/md5-rsa1024.der", 2},
    {"pkcs10/sha1-rsa3072-e3-extensions.der", 4},
    {"pkcs10/sha1-utf8-subject.der", 4},
};

TEST(Pkcs10OpenSSL, RequestsAgreeWithLibcrypto) {
  for (const Fixture& f : kAccepted) {
    SCOPED_TRACE(f.file);
    const Bytes der = readFixture(f.file);
    // d2i_X509_REQ advances the pointer it is given, so it gets a copy and der.data() still marks
    // the start for the decoder.
    const uint8_t* p = der.data();
    X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(req, nullptr);
    // The get0 calls lend pointers owned by the request. Neither the key nor the algorithm below
    // is freed here, and both must be used before X509_REQ_free.
    EVP_PKEY* key = X509_REQ_get0_pubkey(req);
    ASSERT_NE(key, nullptr);

    // A new decoder for each fixture keeps values of the previous request from satisfying these
    // checks.
    PKCS10CSR csr;
    ASSERT_EQ(csr.DecodeCSR(der.data(), der.size()), 0);
    EXPECT_EQ(utf8(csr.GetSubjectName()), expectedName(X509_REQ_get_subject_name(req)));
    EXPECT_EQ(withoutLeadingZeros(csr.GetKeyModulus()), bignum(key, OSSL_PKEY_PARAM_RSA_N));
    EXPECT_EQ(withoutLeadingZeros(csr.GetKeyExponent()), bignum(key, OSSL_PKEY_PARAM_RSA_E));
    EXPECT_EQ(PKCS10CSRTestAccess::keySize(csr), static_cast<uint32_t>(EVP_PKEY_get_bits(key)));
    EXPECT_EQ(PKCS10CSRTestAccess::keyAlgorithmType(csr), 1u);
    EXPECT_EQ(PKCS10CSRTestAccess::version(csr), static_cast<uint32_t>(X509_REQ_get_version(req)));
    EXPECT_EQ(utf8(csr.GetKeyAlgorithmOID()), "{1 2 840 113549 1 1 1}");
    const X509_ALGOR* algorithm = nullptr;
    X509_REQ_get0_signature(req, nullptr, &algorithm);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    EXPECT_EQ(utf8(csr.GetSignatureAlgorithmOID()), oidText(object));
    EXPECT_EQ(PKCS10CSRTestAccess::signatureFlag(csr), f.flag);
    // The key points into the caller's data.
    EXPECT_GE(csr.GetKeyModulus()->data, der.data());
    // Together the two bounds show that no copy is made, so the request bytes must outlive any use
    // of the modulus.
    EXPECT_LE(csr.GetKeyModulus()->data + csr.GetKeyModulus()->length, der.data() + der.size());
    X509_REQ_free(req);
  }
}

// Deliberate: only the six identifiers of the certificate decoder's table are signature
// algorithms here; SHA-256 with RSA under its PKCS#1 identifier (what `openssl req` uses
// by default) is refused, where libcrypto reads it.
TEST(Pkcs10OpenSSL, DefaultSha256RequestIsDeliberatelyUnsupported) {
  // libcrypto parses the file first, which shows that the request is well formed and really names
  // SHA-256 with RSA. The decoder's refusal below then comes from the algorithm alone.
  const Bytes der = readFixture("pkcs10/sha256-default.der");
  const uint8_t* p = der.data();
  X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(X509_REQ_get_signature_nid(req), NID_sha256WithRSAEncryption);
  X509_REQ_free(req);

  PKCS10CSR csr;
  EXPECT_EQ(csr.DecodeCSR(der.data(), der.size()), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
  // The signature algorithm text was written before the refusal.
  EXPECT_EQ(utf8(csr.GetSignatureAlgorithmOID()), "{1 2 840 113549 1 1 11}");
}

TEST(Pkcs10OpenSSL, EcdsaSignedRequestIsUnsupported) {
  const Bytes der = readFixture("pkcs10/sha1-ec.der");
  PKCS10CSR csr;
  EXPECT_EQ(csr.DecodeCSR(der.data(), der.size()), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
  EXPECT_EQ(utf8(csr.GetSignatureAlgorithmOID()), "{1 2 840 10045 4 1}");
  EXPECT_EQ(utf8(csr.GetSubjectName()), "");  // refused before the subject
}

}  // namespace
