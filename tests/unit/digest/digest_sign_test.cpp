// Digest and signature helpers against OpenSSL and the openssl command.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/qxr_client.h"
#include "crypto/stubs/qxr_calls.h"
#include "test_support/openssl_keys.h"
#include "toolkit/digest/digest_sign.h"
#include "toolkit/x509/signature_algorithms.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx_test_keys.h"

namespace {

const std::string kData = "data the helpers sign and digest";

// The leading :: calls the shared helper at global scope and not this function of the same name,
// which takes no arguments.
std::vector<uint8_t> selfSigned() { return ::selfSigned(rsaKey(), "digest", 3); }

// Owns a fresh folder for its lifetime. The destructor deletes it with everything inside, so paths
// handed out by file() and path() are good only while the object lives.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name into this array, so it must be a modifiable copy and not a
    // pointer to the literal.
    char t[] = "/tmp/vriq-digest-XXXXXX";
    path_ = mkdtemp(t);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = path_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the path is returned to a caller that passes it to a command.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Whether `openssl dgst` accepts the signature over kData with the key's public half.
bool opensslVerifies(const char* digest, const std::vector<uint8_t>& signature) {
  TempDir dir;
  std::string pub = dir.path() + "/pub.pem";
  FILE* f = std::fopen(pub.c_str(), "w");
  PEM_write_PUBKEY(f, rsaKey());
  // Closed before the command runs, since the PEM text may still sit in the stdio buffer and
  // openssl would then read an incomplete key.
  std::fclose(f);
  std::string data = dir.file("data", std::vector<uint8_t>(kData.begin(), kData.end()));
  std::string sig = dir.file("sig", signature);
  std::string command = std::string("openssl dgst -") + digest + " -verify " + pub + " -signature " + sig + " " +
                        data + " > /dev/null 2>&1";
  // The command exits with 0 only when the signature matches, so a command that could not run
  // counts as a refusal too.
  return std::system(command.c_str()) == 0;
}

// Starts the client, opens a context and imports the shared RSA key, in that order because the
// import needs the context and the context needs a started client. Both handles go stale once the
// client is shut down.
class DigestSignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QXR_Init(&word_), 0);
    ASSERT_EQ(QXR_CreateContext(0, &context_), 0);
    const std::vector<uint8_t> der = pkcs8(rsaKey());
    ASSERT_EQ(QXRX_TestImportPrivateKey(context_, der.data(), uint32_t(der.size()), &key_), 0);
  }
  void TearDown() override { QXR_ShutdownAll(); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(kData.data()); }
  uint32_t word_ = 0, context_ = 0, key_ = 0;
};

}  // namespace

TEST_F(DigestSignTest, Sha1DigestEqualsOpenSsls) {
  const uint8_t sha1[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
  uint8_t digest[20];
  // Goes in as the room in the buffer and comes out as the number of digest bytes, which the
  // comparison below takes as its range.
  uint32_t length = sizeof digest;
  ASSERT_EQ(sha1_hash_message(context_, sha1, uint32_t(kData.size()), data(), &length, digest), 0);
  uint8_t expected[20];
  unsigned int n = 0;
  EVP_Digest(kData.data(), kData.size(), expected, &n, EVP_sha1(), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + length), std::vector<uint8_t>(expected, expected + n));
  const uint8_t unknown[] = {0x06, 0x02, 0x2A, 0x03};
  EXPECT_EQ(sha1_hash_message(context_, unknown, 4, data(), &length, digest), QXR_ERR_BAD_ARGUMENT);
}

TEST_F(DigestSignTest, SignaturesOpenSslAcceptsAndTamperedOnesItRefuses) {
  struct Case {
    uint32_t flag;
    const char* digest;
  };
  // The flag picks the digest inside signObject, and the command verifies with the digest named in
  // the same row, so a flag mapped to another digest would fail here.
  for (const Case& c : {Case{4, "sha1"}, Case{8, "sha256"}, Case{16, "sha384"}, Case{32, "sha512"}}) {
    std::vector<uint8_t> signature(512);
    uint32_t length = uint32_t(signature.size());
    ASSERT_EQ(signObject(context_, c.flag, key_, data(), uint32_t(kData.size()), signature.data(), &length), 0);
    // length now holds the real size. Without the trim the command would get all 512 bytes and
    // refuse even a good signature.
    signature.resize(length);
    EXPECT_TRUE(opensslVerifies(c.digest, signature)) << c.digest;
    // One flipped bit leaves the length alone, so the refusal comes from the content.
    signature[9] ^= 0x80;
    EXPECT_FALSE(opensslVerifies(c.digest, signature)) << c.digest;
  }
  uint32_t length = 512;
  std::vector<uint8_t> signature(512);
  // The value 3 matches no digest flag and is refused here, whereas signData takes the same value
  // and signs with SHA-1.
  EXPECT_EQ(signObject(context_, 3, key_, data(), uint32_t(kData.size()), signature.data(), &length),
            VRIQ_ERR_UNSUPPORTED_ALGORITHM);
}

TEST_F(DigestSignTest, SignDataFallsBackToSha1AndAllocatesTheSignature) {
  DataBlock in = {uint32_t(kData.size()), const_cast<uint8_t*>(data())};
  // A null data pointer asks signData to allocate the signature. The caller then owns it and
  // releases it with delete[].
  DataBlock out = {0, nullptr};
  ASSERT_EQ(signData(context_, 3, &in, key_, &out), 0);
  ASSERT_NE(out.data, nullptr);
  EXPECT_EQ(out.length, 256u);
  EXPECT_TRUE(opensslVerifies("sha1", std::vector<uint8_t>(out.data, out.data + out.length)));
  delete[] out.data;
  EXPECT_EQ(signData(context_, 8, &in, key_, nullptr), VRIQ_ERR_FAILURE);
  EXPECT_EQ(signData(context_, 8, &in, 0xFFFFFFFFu, &out), VRIQ_ERR_FAILURE);
}

TEST_F(DigestSignTest, SignDataKeepsTheRoomOfTheCallersBuffer) {
  DataBlock in = {uint32_t(kData.size()), const_cast<uint8_t*>(data())};
  struct Case {
    uint32_t room;
    int32_t rc;
    uint32_t length;  // the block's length afterwards
  };
  // The key signs 256 bytes.
  for (const Case& c : {Case{255, QXR_ERR_BUFFER_TOO_SMALL, 256}, Case{256, 0, 256}, Case{300, 0, 256}}) {
    // The buffer is larger than every stated room and filled with a pattern, so a write past the
    // room shows as a changed byte. For a room of 255 the bytes 255 to 511 are checked.
    std::vector<uint8_t> buffer(512, 0xA5);
    DataBlock out = {c.room, buffer.data()};
    EXPECT_EQ(signData(context_, 4, &in, key_, &out), c.rc) << c.room;
    EXPECT_EQ(out.data, buffer.data());
    // The length ends as the signature's size in each case: 255 grows to 256 to tell the caller
    // the room needed, and 300 shrinks to the 256 bytes used.
    EXPECT_EQ(out.length, c.length) << c.room;
    for (size_t i = c.room; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << c.room << " at " << i;
    if (c.rc == 0) { EXPECT_TRUE(opensslVerifies("sha1", std::vector<uint8_t>(buffer.begin(), buffer.begin() + 256))); }
  }
}

TEST_F(DigestSignTest, CheckSignatureWithCertificate) {
  const std::vector<uint8_t> cert = selfSigned();
  // Signed by OpenSSL with SHA-256.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t n = 512;
  std::vector<uint8_t> signature(n);
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, rsaKey());
  EVP_DigestSign(ctx, signature.data(), &n, data(), kData.size());
  EVP_MD_CTX_free(ctx);
  // EVP_DigestSign took n as the room and set it to the bytes written.
  signature.resize(n);
  const SignatureAlgorithm* sha256 = FindSignatureAlgorithm(kSignatureSha256WithRsa);
  const SignatureAlgorithm* sha1 = FindSignatureAlgorithm(kSignatureSha1WithRsa);
  // Certificate and data stay fixed, so a different result can only come from the algorithm or the
  // signature passed in.
  auto check = [&](const uint8_t* algorithm, const std::vector<uint8_t>& sig) {
    return checkSignatureWithCertificate(cert.data(), uint32_t(cert.size()), algorithm, data(),
                                         uint32_t(kData.size()), sig.data(), uint32_t(sig.size()));
  };
  EXPECT_EQ(check(sha256->der, signature), 0);
  EXPECT_EQ(check(sha1->der, signature), VRIQ_ERR_VERIFY_FAILED);  // another digest
  std::vector<uint8_t> tampered = signature;
  tampered[100] ^= 1;
  EXPECT_EQ(check(sha256->der, tampered), VRIQ_ERR_VERIFY_FAILED);
  // This names a kind of key and no digest, so it cannot say how to verify, and the answer is
  // unsupported rather than a failed verification.
  const uint8_t rsaEncryption[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
  EXPECT_EQ(check(rsaEncryption, signature), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
  // The identifier's own length bounds the comparison: a short element is no match.
  const uint8_t shortId[] = {0x06, 0x01, 0x2A};
  EXPECT_EQ(check(shortId, signature), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
  // Only the first 10 bytes of the certificate are passed, which is reported as a bad argument and
  // not as a signature mismatch.
  EXPECT_EQ(checkSignatureWithCertificate(cert.data(), 10, sha256->der, data(), 1, signature.data(), 1),
            QXR_ERR_BAD_ARGUMENT);
}

TEST_F(DigestSignTest, DefaultWrappingKeyIsFound) {
  uint32_t key = 0;
  ASSERT_EQ(getWrappingKey(context_, &key), 0);
  EXPECT_NE(key, 0xFFFFFFFFu);
  QXR_ShutdownAll();
  // The failing call also overwrites the handle found before with 0xFFFFFFFF, so a caller that
  // overlooks the result does not go on with a stale key.
  EXPECT_EQ(getWrappingKey(context_, &key), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(key, 0xFFFFFFFFu);
}

TEST(BasicMmh, SumOfProductsModuloThePrime) {
  const uint32_t key[8] = {0xFFFFFFFF, 0xFFFFFFFE, 1, 2, 0x80000000, 0x12345678, 0, 0xDEADBEEF};
  const uint32_t msg[8] = {0xFFFFFFFF, 0xFFFFFFFF, 3, 0, 0x80000000, 0x9ABCDEF0, 7, 0xFEEDFACE};
  // The first two products alone add up to more than 2^64, so the sum is taken in 128 bits and the
  // wrap becomes a visible step of its own.
  unsigned __int128 wide = 0;
  for (int i = 0; i < 8; ++i) wide += (unsigned __int128)key[i] * msg[i];
  const uint64_t sum = uint64_t(wide);  // modulo 2^64 first
  // The modulus is 4294967311, a little above 2^32, so a remainder can need 33 bits. The result
  // keeps the low 32: a remainder of 2^32 + 3 would come out as 3.
  const uint64_t p = (uint64_t(1) << 32) + 15;
  EXPECT_EQ(basic_mmh(key, msg), uint32_t(sum % p));
  const uint32_t zero[8] = {};
  EXPECT_EQ(basic_mmh(key, zero), 0u);
}
