// Password-based encryption, shrouding and MAC of the provider, read back with libcrypto
// (its legacy provider in a library context of the test's own), and the attribute and
// algorithm calls the PFX code uses.
#include <openssl/hmac.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>

#include "provider_fixture.h"
#include "zenc/qxrx_test.h"

namespace zenc_test {
namespace {

// "pässwörd" as the provider takes it (BMPString with the zero unit) and as OpenSSL does.
const uint8_t kPassword[] = {0, 'p', 0, 0xE4, 0, 's', 0, 's', 0, 'w', 0, 0xF6, 0, 'r', 0, 'd', 0, 0};
// The same characters in UTF-8: C3 A4 is the unit 00 E4 above and C3 B6 is 00 F6. libcrypto turns
// this into the two-byte form itself, so both sides derive keys from the same bytes.
const char* kPasswordUtf8 = "p\xC3\xA4ssw\xC3\xB6rd";
const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// A parameter block with room for exactly two entries, passed to the provider through a cast to
// ZENC_PARAMETER_BLOCK.
struct Pbe {
  uint32_t count;
  ZENC_PARAMETER_DATA entries[2];
};

// Built on first use and kept for the whole run. The default provider has to be loaded by name,
// because loading one explicitly turns off its automatic loading, and the old ciphers live only in
// the legacy one.
OSSL_LIB_CTX* legacy() {
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(c, "legacy");
    OSSL_PROVIDER_load(c, "default");
    return c;
  }();
  return ctx;
}

// libcrypto's decryption of what the provider encrypted.
std::vector<uint8_t> decrypt(const char* oidText, uint32_t iterations, const std::vector<uint8_t>& in) {
  // Rebuilds the algorithm from the identifier, the iteration count and the shared salt, since the
  // provider's output holds only the encrypted bytes.
  X509_ALGOR* alg = PKCS5_pbe_set_ex(OBJ_txt2nid(oidText), static_cast<int>(iterations), kSalt, sizeof kSalt, legacy());
  unsigned char* out = nullptr;
  int length = 0;
  std::vector<uint8_t> plain;
  // The -1 lets libcrypto measure the password as a C string, and the 0 after the length selects
  // decryption. A failure leaves the result empty, which then differs from the text a test
  // expects.
  if (alg != nullptr && PKCS12_pbe_crypt_ex(alg, kPasswordUtf8, -1, in.data(), static_cast<int>(in.size()), &out,
                                            &length, 0, legacy(), nullptr) != nullptr) {
    plain.assign(out, out + length);
  }
  OPENSSL_free(out);
  X509_ALGOR_free(alg);
  return plain;
}

// Adds the parameter storage that the algorithm descriptions point into.
class ProviderPbe : public ProviderTest {
 protected:
  // The returned value points into oid_ and pbe_, so it holds only until the next call, which
  // overwrites both. The salt entry carries a length and a pointer; the iteration entry carries
  // its number in the length's place and no pointer.
  ZENC_ALGORITHM algorithm(const char* text, uint32_t iterations) {
    oid_ = oid(text);
    pbe_ = Pbe{2, {{ZENC_PARAM_SALT, sizeof kSalt, const_cast<uint8_t*>(kSalt)}, {ZENC_PARAM_ITERATIONS, iterations, nullptr}}};
    return ZENC_ALGORITHM{oid_.data(), reinterpret_cast<const ZENC_PARAMETER_BLOCK*>(&pbe_), sizeof pbe_};
  }
  std::vector<uint8_t> oid_;
  Pbe pbe_{};
};

// For each scheme: ask for the size with a null buffer, try a buffer one byte short, then encrypt
// for real and decrypt with libcrypto. The text is 60 bytes, so the schemes with 8-byte blocks pad
// it to 64, while the RC4 ones keep it at 60.
TEST_F(ProviderPbe, EncryptionDecryptsWithLibcrypto) {
  const std::string text = "SafeContents of some certificate bags, longer than one block";
  for (const char* id : {"1.2.840.113549.1.12.1.6", "1.2.840.113549.1.12.1.3", "1.2.840.113549.1.12.1.5",
                         "1.2.840.113549.1.12.1.4", "1.2.840.113549.1.12.1.1", "1.2.840.113549.1.12.1.2"}) {
    SCOPED_TRACE(id);
    const ZENC_ALGORITHM a = algorithm(id, 2000);
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t size = 0;
    ASSERT_EQ(QXRX_pbeEncrypt(module_, context_, &a, kPassword, data, uint32_t(text.size()), nullptr, &size), 0);
    std::vector<uint8_t> out(size);
    uint32_t small = size - 1;
    EXPECT_EQ(QXRX_pbeEncrypt(module_, context_, &a, kPassword, data, uint32_t(text.size()), out.data(), &small),
              QXR_ERR_BUFFER_TOO_SMALL);
    // The refused call reports the full size again, so a caller can allocate and retry.
    EXPECT_EQ(small, size);
    ASSERT_EQ(QXRX_pbeEncrypt(module_, context_, &a, kPassword, data, uint32_t(text.size()), out.data(), &size), 0);
    // The size asked for beforehand is exact, not an upper bound.
    ASSERT_EQ(size, out.size());
    const std::vector<uint8_t> plain = decrypt(id, 2000, out);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), text);
  }
}

// Decrypting the shrouded key must give the plain PKCS 8 encoding byte for byte, which shows that
// nothing is wrapped around it or added to it.
TEST_F(ProviderPbe, ShroudedKeyIsThePkcs8UnderThePassword) {
  const uint32_t key = importRsa();
  const ZENC_ALGORITHM a = algorithm("1.2.840.113549.1.12.1.3", 2000);
  uint32_t size = 0;
  ASSERT_EQ(QXRX_pbeShroudPrivateKey(module_, context_, &a, kPassword, key, nullptr, &size), 0);
  std::vector<uint8_t> out(size);
  ASSERT_EQ(QXRX_pbeShroudPrivateKey(module_, context_, &a, kPassword, key, out.data(), &size), 0);
  EXPECT_EQ(decrypt("1.2.840.113549.1.12.1.3", 2000, out), pkcs8(rsaKey()));
  // Only a private key shrouds.
  uint32_t cert = 0, pub = 0;
  const std::vector<uint8_t> der = selfSigned(rsaKey(), "pbe", 1);
  // Loading a certificate yields a public key handle in the caller's own context, so the refusal
  // below is due to the kind of key and not to ownership. It comes already when only the size is
  // asked for.
  ASSERT_EQ(QXRX_LoadUnverifiedCertificate(module_, context_, der.data(), uint32_t(der.size()), 0, 0, &cert, &pub), 0);
  EXPECT_EQ(QXRX_pbeShroudPrivateKey(module_, context_, &a, kPassword, pub, nullptr, &size), QXR_ERR_BAD_ARGUMENT);
}

// The identifier here names an encryption scheme, yet the call returns an HMAC-SHA-1 value of 20
// bytes; the salt and the single iteration are what the key derivation uses. The data is 23 bytes
// on both sides, because sizeof counts the closing zero.
TEST_F(ProviderPbe, MacIsHmacSha1UnderTheMacKey) {
  const ZENC_ALGORITHM a = algorithm("1.2.840.113549.1.12.1.6", 1);
  const uint8_t data[] = "the authenticated safe";
  uint8_t mac[20];
  uint32_t size = 0;
  ASSERT_EQ(QXRX_pbeSign(module_, context_, &a, kPassword, data, sizeof data, nullptr, &size), 0);
  ASSERT_EQ(size, 20u);
  ASSERT_EQ(QXRX_pbeSign(module_, context_, &a, kPassword, data, sizeof data, mac, &size), 0);
  unsigned char key[20], expected[20];
  unsigned int n = 0;
  // PKCS12_MAC_ID makes the derivation give a MAC key: the same password and salt yield other
  // bytes for an encryption key or an IV.
  ASSERT_EQ(PKCS12_key_gen_utf8(kPasswordUtf8, -1, const_cast<uint8_t*>(kSalt), sizeof kSalt, PKCS12_MAC_ID, 1, 20,
                                key, EVP_sha1()),
            1);
  ASSERT_NE(HMAC(EVP_sha1(), key, 20, data, sizeof data, expected, &n), nullptr);
  EXPECT_EQ(std::memcmp(mac, expected, 20), 0);
}

TEST_F(ProviderPbe, ParametersThatDoNotFitAreRefused) {
  const uint8_t data[8] = {};
  uint32_t size = 0;
  ZENC_ALGORITHM a = algorithm("1.2.840.113549.1.12.1.3", 2000);
  // Each spoil function damages one thing in a good description, either the description itself or
  // the block behind it. The short block, for instance, announces space for one entry while its
  // count still says two.
  struct Case {
    const char* name;
    void (*spoil)(ZENC_ALGORITHM&, Pbe&);
  } cases[] = {
      {"no parameters", [](ZENC_ALGORITHM& x, Pbe&) { x.parameters = nullptr; }},
      {"block shorter than its count", [](ZENC_ALGORITHM& x, Pbe&) { x.parametersLength = 8 + sizeof(ZENC_PARAMETER_DATA); }},
      {"no iteration count", [](ZENC_ALGORITHM&, Pbe& p) { p.entries[1].type = 9; }},
      {"zero iterations", [](ZENC_ALGORITHM&, Pbe& p) { p.entries[1].value = 0; }},
      {"salt without bytes", [](ZENC_ALGORITHM&, Pbe& p) { p.entries[0].data = nullptr; }},
      {"not a password-based algorithm", [](ZENC_ALGORITHM& x, Pbe&) {
         // Static, because the description keeps the pointer after the lambda has returned.
         static const std::vector<uint8_t> sha1 = oid("1.3.14.3.2.26");
         x.algorithmId = sha1.data();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the description and pbe_ on each round, so the damage of one case does not carry
    // over into the next.
    a = algorithm("1.2.840.113549.1.12.1.3", 2000);
    c.spoil(a, pbe_);
    // Only the size is asked for, so the parameters have to be checked before anything is
    // encrypted.
    EXPECT_EQ(QXRX_pbeEncrypt(module_, context_, &a, kPassword, data, sizeof data, nullptr, &size), QXR_ERR_BAD_ARGUMENT);
  }
}

// The query needs no parameters, only the identifier. The first refused one lies just past the six
// password-based schemes, the second is the elliptic-curve public key.
TEST_F(ProviderPbe, AlgorithmsTheProviderCarries) {
  struct Case {
    const char* oid;
    int32_t rc;
  } cases[] = {
      {"2.16.840.1.555555.1.2.8.82", 0},  // SHA-1 under the maker's arc
      {"1.3.14.3.2.26", 0},
      {"1.2.840.113549.1.12.1.6", 0},
      {"1.2.840.113549.1.12.1.3", 0},
      {"1.2.840.113549.1.1.5", 0},
      {"2.16.840.1.555555.1.2.8.23", 0},
      {"1.2.840.113549.1.12.1.7", QXR_ERR_BAD_ARGUMENT},
      {"1.2.840.10045.2.1", QXR_ERR_BAD_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oid);
    const std::vector<uint8_t> der = oid(c.oid);
    const ZENC_ALGORITHM a = {der.data(), nullptr, 0};
    EXPECT_EQ(QXRX_GetAlgorithmInfo(module_, context_, &a), c.rc);
  }
  uint32_t strength = 0, v2 = 0, v3 = 0, length = 0;
  uint8_t flag = 0;
  ASSERT_EQ(QXRX_GetPolicyInfo(module_, ZENC_POLICY_ITEM_PBE_3DES, ZENC_POLICY_STRENGTH_SELECTOR, &strength, &v2, &v3,
                               &flag, &length),
            0);
  EXPECT_EQ(strength, 168u);
  // The strength is a setting of the provider and not of a context, so the test puts 168 back at
  // the end for the tests that run after it.
  QXRX_TestSetPbeStrength(112);
  ASSERT_EQ(QXRX_GetPolicyInfo(module_, ZENC_POLICY_ITEM_PBE_3DES, ZENC_POLICY_STRENGTH_SELECTOR, &strength, &v2, &v3,
                               &flag, &length),
            0);
  EXPECT_EQ(strength, 112u);
  QXRX_TestSetPbeStrength(168);
}

// Numbers are read back from the length field and the key ID from its buffer, whose room of 8
// shrinks to the real length of 3.
TEST_F(ProviderPbe, SetAttributeValueChangesAllRowsOrNone) {
  const uint32_t key = importRsa();
  const uint8_t id[] = {9, 8, 7};
  const ZENC_ATTRIBUTE rows[] = {number(ZENC_ATTR_TOKEN, 1), number(ZENC_ATTR_USAGE, 0x10), bytes(ZENC_ATTR_KEY_ID, id, 3)};
  ASSERT_EQ(QXRX_SetAttributeValue(module_, context_, key, rows, 3), 0);
  uint8_t back[8];
  ZENC_ATTRIBUTE read[] = {number(ZENC_ATTR_TOKEN, 0), number(ZENC_ATTR_USAGE, 0), bytes(ZENC_ATTR_KEY_ID, back, 8)};
  ASSERT_EQ(QXRX_GetAttributeValue(module_, context_, key, read, 3), 0);
  EXPECT_EQ(read[0].length, 1u);
  EXPECT_EQ(read[1].length, 0x10u);
  ASSERT_EQ(read[2].length, 3u);
  EXPECT_EQ(std::memcmp(back, id, 3), 0);

  // A row that would change what the object is: nothing changes.
  const ZENC_ATTRIBUTE mixed[] = {number(ZENC_ATTR_USAGE, 0), number(ZENC_ATTR_CLASS, 4)};
  // The usage row comes first and would be acceptable alone, so reading 0x10 afterwards shows that
  // the rows are all checked before one is written.
  EXPECT_EQ(QXRX_SetAttributeValue(module_, context_, key, mixed, 2), QXR_ERR_BAD_ARGUMENT);
  ASSERT_EQ(QXRX_GetAttributeValue(module_, context_, key, read, 2), 0);
  EXPECT_EQ(read[1].length, 0x10u);
  uint32_t other = 0;
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &other), 0);
  EXPECT_EQ(QXRX_SetAttributeValue(module_, other, key, rows, 1), QXR_ERR_BAD_ARGUMENT);  // not its object
}

}  // namespace
}  // namespace zenc_test
