// Digests, signatures and certificates, checked against OpenSSL.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "provider_fixture.h"

using namespace zenc_test;

namespace {

// Runs the provider's one-shot digest, sign, verify and certificate-load calls on one context and
// compares the outcome with OpenSSL, in both directions for signatures. An Init call puts the
// algorithm and key into the context, and the data call that follows takes them from there, so the
// order matters. The array's size counts the terminating NUL, so 44 bytes are hashed for 43
// letters and spaces; both sides use the same sizeof, which keeps them in step.
const uint8_t kData[] = "the quick brown fox jumps over the lazy dog";

// Ordinary unqualified lookup would stop at this one-argument overload, so the :: is what lets the
// three-argument helper be found.
std::vector<uint8_t> selfSigned(EVP_PKEY *key) { return ::selfSigned(key, "signer", 7); }

}  // namespace

TEST_F(ProviderTest, DigestsEqualOpenSsls) {
  struct Case {
    const char *oid;
    const EVP_MD *md;
  };
  // A signature OID is accepted for digesting too: 1.2.840.113549.1.1.5 is SHA-1 with RSA and must
  // give the plain SHA-1 value.
  const Case cases[] = {{"1.3.14.3.2.26", EVP_sha1()},
                        {"2.16.840.1.101.3.4.2.1", EVP_sha256()},
                        {"2.16.840.1.101.3.4.2.3", EVP_sha512()},
                        {"1.2.840.113549.1.1.5", EVP_sha1()},
                        {"2.16.840.1.555555.1.2.8.102", EVP_sha384()}};
  for (const Case &c : cases) {
    std::vector<uint8_t> id = oid(c.oid);
    // The struct holds a bare pointer into id, so id has to outlive the calls that use it.
    ZENC_ALGORITHM algorithm = {id.data(), nullptr, 0};
    ASSERT_EQ(QXRX_DigestInit(module_, context_, &algorithm), 0) << c.oid;
    uint8_t digest[64];
    // Goes in as the buffer's capacity and comes back as the digest's size, for example 64 in and
    // 20 out for SHA-1.
    uint32_t length = sizeof digest;
    ASSERT_EQ(QXRX_Digest(module_, context_, kData, sizeof kData, digest, &length), 0);
    uint8_t expected[64];
    unsigned int n = 0;
    EVP_Digest(kData, sizeof kData, expected, &n, c.md, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(digest, digest + length), std::vector<uint8_t>(expected, expected + n)) << c.oid;
  }
  std::vector<uint8_t> unknown = oid("1.2.3.4");
  ZENC_ALGORITHM algorithm = {unknown.data(), nullptr, 0};
  EXPECT_EQ(QXRX_DigestInit(module_, context_, &algorithm), QXR_ERR_BAD_ARGUMENT);
}

TEST_F(ProviderTest, SignatureVerifiesWithOpenSslAndBack) {
  std::vector<uint8_t> id = oid("2.16.840.1.555555.1.2.8.101");  // sha256 with RSA
  ZENC_ALGORITHM algorithm = {id.data(), nullptr, 0};
  uint32_t key = importRsa();
  ASSERT_EQ(QXRX_SignInit(module_, context_, &algorithm, key), 0);
  uint32_t length = 0;
  // The size query must leave the operation open, because the real call below signs without a
  // second SignInit.
  ASSERT_EQ(QXRX_Sign(module_, context_, kData, sizeof kData, nullptr, &length), 0);  // size query
  EXPECT_EQ(length, 256u);
  std::vector<uint8_t> signature(length);
  ASSERT_EQ(QXRX_Sign(module_, context_, kData, sizeof kData, signature.data(), &length), 0);

  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  // With no padding set, OpenSSL checks RSA signatures as PKCS#1 v1.5, so success also fixes the
  // padding the provider used.
  ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, rsaKey()), 1);
  EXPECT_EQ(EVP_DigestVerify(ctx, signature.data(), length, kData, sizeof kData), 1);
  EVP_MD_CTX_free(ctx);

  // The provider verifies through the certificate's public key, and refuses a tampered one.
  std::vector<uint8_t> cert = selfSigned(rsaKey());
  uint32_t certObject = 0, publicKey = 0;
  ASSERT_EQ(QXRX_LoadUnverifiedCertificate(module_, context_, cert.data(), uint32_t(cert.size()), 0, 0, &certObject,
                                           &publicKey),
            0);
  ASSERT_EQ(QXRX_VerifyInit(module_, context_, &algorithm, publicKey), 0);
  EXPECT_EQ(QXRX_Verify(module_, context_, kData, sizeof kData, signature.data(), length), 0);
  // One flipped bit keeps the length at 256, so the refusal has to come from the signature's
  // value. No new VerifyInit is made, so the context must still be ready after the first Verify.
  signature[17] ^= 0x40;
  EXPECT_EQ(QXRX_Verify(module_, context_, kData, sizeof kData, signature.data(), length), VRIQ_ERR_VERIFY_FAILED);
  // A public key cannot sign.
  EXPECT_EQ(QXRX_SignInit(module_, context_, &algorithm, publicKey), QXR_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QXRX_DestroyObject(module_, context_, certObject), 0);
  EXPECT_EQ(QXRX_DestroyObject(module_, context_, publicKey), 0);
}

TEST_F(ProviderTest, CertificateMustBeExactDer) {
  std::vector<uint8_t> cert = selfSigned(rsaKey());
  uint32_t certObject = 0, publicKey = 0;
  cert.push_back(0);
  EXPECT_EQ(QXRX_LoadUnverifiedCertificate(module_, context_, cert.data(), uint32_t(cert.size()), 0, 0, &certObject,
                                           &publicKey),
            QXR_ERR_BAD_ARGUMENT);
  // The length argument cuts the DER after 20 bytes, the opposite case to the extra trailing byte
  // above.
  EXPECT_EQ(QXRX_LoadUnverifiedCertificate(module_, context_, cert.data(), 20, 0, 0, &certObject, &publicKey),
            QXR_ERR_BAD_ARGUMENT);
}
