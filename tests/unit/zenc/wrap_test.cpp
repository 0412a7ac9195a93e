// Key wrap under the provider's wrapping keys, checked against OpenSSL's own AES key wrap.
#include <openssl/evp.h>

#include <cstring>

#include "provider_fixture.h"

using namespace zenc_test;

namespace {

// Has to match the start of a ZENC_PARAMETER_BLOCK with one entry, because SetUp casts its address
// to that type. Keep the count first and equal to the number of entries.
struct IvBlock {
  uint32_t count = 1;
  ZENC_PARAMETER_DATA entry;
};

// Gives each test an imported 256-bit wrapping key and an algorithm that carries the IV.
// algorithm_ and block_ point into other members, so those must stay in place while a test uses
// them.
class WrapTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    keyOid_ = oid("2.16.840.1.555555.1.2.8.26");
    wrapOid_ = oid("2.16.840.1.555555.1.2.8.27");
    std::vector<ZENC_ATTRIBUTE> attrs = {number(12, 1), number(10, 4),
                                         bytes(ZENC_ATTR_ALGORITHM_ID, keyOid_.data(), uint32_t(keyOid_.size()))};
    // The 3 is the number of entries in attrs and must change with that list.
    ASSERT_EQ(QXRX_TestImportSecretKey(context_, secret_, attrs.data(), 3, &wrapper_), 0);
    block_.entry = {ZENC_PARAM_IV, 8, iv_};
    algorithm_ = {wrapOid_.data(), reinterpret_cast<const ZENC_PARAMETER_BLOCK *>(&block_), 16};
  }

  // Wraps key under wrapper_ with selector 3. length holds the room on entry and the blob's size
  // on return, to which the buffer is then cut.
  std::vector<uint8_t> wrap(uint32_t key) {
    std::vector<uint8_t> out(4096);
    uint32_t length = uint32_t(out.size());
    EXPECT_EQ(QXRX_WrapKey(module_, context_, &algorithm_, 3, 0, wrapper_, key, out.data(), &length), 0);
    out.resize(length);
    return out;
  }

  // The octets not listed are zero, which makes up the 32 that AES-256 needs.
  uint8_t secret_[32] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  uint8_t iv_[8] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8};
  std::vector<uint8_t> keyOid_, wrapOid_;
  IvBlock block_;
  ZENC_ALGORITHM algorithm_{};
  uint32_t wrapper_ = 0;
};

}  // namespace

TEST_F(WrapTest, BlobIsTheKeysPkcs8UnderAesKeyWrapWithTheCallersIv) {
  std::vector<uint8_t> blob = wrap(importRsa());
  // A blob has a 14-octet header: version-like octet 1, selector 3, eight octets of IV and four of
  // length. 24 octets is the least that AES key wrap puts out.
  ASSERT_GT(blob.size(), 14u + 24u);
  EXPECT_EQ(blob[0], 1);
  EXPECT_EQ(blob[1], 3);
  EXPECT_EQ(0, std::memcmp(&blob[2], iv_, 8));
  const std::vector<uint8_t> der = pkcs8(rsaKey());
  // The length is little-endian: C2 04 00 00 is 0x04C2 = 1218. The last octet is widened to
  // unsigned first, since shifting a value of 0x80 or more by 24 would not fit an int.
  const uint32_t length = blob[10] | blob[11] << 8 | blob[12] << 16 | uint32_t(blob[13]) << 24;
  EXPECT_EQ(length, der.size());

  // OpenSSL unwraps it with the same key and IV into the padded DER.
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  std::vector<uint8_t> plain(blob.size());
  int n = 0, tail = 0;
  ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, secret_, iv_), 1);
  // Key unwrap checks the IV as it decrypts, so success here already shows that both the key and
  // the IV agree.
  ASSERT_EQ(EVP_DecryptUpdate(ctx, plain.data(), &n, blob.data() + 14, int(blob.size() - 14)), 1);
  ASSERT_EQ(EVP_DecryptFinal_ex(ctx, plain.data() + n, &tail), 1);
  EVP_CIPHER_CTX_free(ctx);
  plain.resize(size_t(n + tail));
  EXPECT_EQ(plain.size() % 8, 0u);
  // Key wrap works on blocks of 8 octets, so the padding fills up the last block and is never a
  // whole one.
  EXPECT_LT(plain.size() - der.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + long(der.size())), der);
}

TEST_F(WrapTest, UnwrapGivesTheSameKeyAndRefusesDamage) {
  std::vector<uint8_t> blob = wrap(importRsa());
  uint32_t back = 0;
  ASSERT_EQ(QXRX_UnwrapKey(module_, context_, wrapper_, blob.data(), uint32_t(blob.size()), &back), 0);
  std::vector<uint8_t> der(4096);
  uint32_t length = uint32_t(der.size());
  ASSERT_EQ(QXRX_TestExportPrivateKey(context_, back, der.data(), &length), 0);
  der.resize(length);
  EXPECT_EQ(der, pkcs8(rsaKey()));

  // Damage in the header, the IV, the length or the wrapped bytes; a cut blob.
  for (size_t at : {size_t(0), size_t(1), size_t(2), size_t(10), size_t(20), blob.size() - 1}) {
    std::vector<uint8_t> bad = blob;
    // Flipping the lowest bit turns the selector 3 at offset 1 into 2, which the default wrapping
    // key uses, and at offset 10 shifts the stated length by one.
    bad[at] ^= 0x01;
    EXPECT_EQ(QXRX_UnwrapKey(module_, context_, wrapper_, bad.data(), uint32_t(bad.size()), &back), QXR_ERR_1418)
        << at;
  }
  // Cutting 8 octets leaves a whole number of blocks, so the size alone does not give the damage
  // away. The 10 octets below end just before the length field.
  EXPECT_EQ(QXRX_UnwrapKey(module_, context_, wrapper_, blob.data(), uint32_t(blob.size() - 8), &back), QXR_ERR_1418);
  EXPECT_EQ(QXRX_UnwrapKey(module_, context_, wrapper_, blob.data(), 10, &back), QXR_ERR_1418);

  // Another key of the same algorithm.
  uint8_t other[32] = {0x77};
  std::vector<ZENC_ATTRIBUTE> attrs = {bytes(ZENC_ATTR_ALGORITHM_ID, keyOid_.data(), uint32_t(keyOid_.size()))};
  uint32_t wrong = 0;
  ASSERT_EQ(QXRX_TestImportSecretKey(context_, other, attrs.data(), 1, &wrong), 0);
  EXPECT_EQ(QXRX_UnwrapKey(module_, context_, wrong, blob.data(), uint32_t(blob.size()), &back), QXR_ERR_1418);
}

// Blobs made with OpenSSL's own key wrap: the key's PKCS#8 followed by padding to a multiple
// of 8. Only zero padding is the key; any other octet after it is damage.
TEST_F(WrapTest, UnwrapRefusesPaddingThatIsNotZero) {
  EVP_PKEY *ec = EVP_EC_gen("P-256");
  ASSERT_NE(ec, nullptr);
  const std::vector<uint8_t> der = pkcs8(ec);
  EVP_PKEY_free(ec);
  ASSERT_NE(der.size() % 8, 0u);  // fixed for P-256: there is padding to look at
  // Rounds up to the next multiple of 8: 138 octets would give 145 / 8 = 18 blocks, or 144.
  const size_t padded = (der.size() + 7) / 8 * 8;
  // Builds a blob in the provider's layout with one octet of the plaintext replaced before
  // wrapping, so the key wrap's own check still passes. An offset equal to padded changes nothing.
  auto blob = [&](size_t at, uint8_t octet) {
    std::vector<uint8_t> plain(der);
    plain.resize(padded, 0);
    if (at < padded) plain[at] = octet;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Room for the header, the padded key and the 8 octets that key wrap adds.
    std::vector<uint8_t> out(14 + padded + 8);
    int n = 0, tail = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, secret_, iv_), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data() + 14, &n, plain.data(), int(plain.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + 14 + n, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(14 + size_t(n + tail));
    out[0] = 1;
    out[1] = 3;
    std::memcpy(&out[2], iv_, 8);
    // The header states the key's length without padding, which is what tells where the padding
    // starts.
    for (int i = 0; i < 4; ++i) out[10 + i] = uint8_t(der.size() >> (8 * i));
    return out;
  };
  struct Case {
    const char *name;
    size_t at;
    uint8_t octet;
    int32_t rc;
  };
  const Case cases[] = {
      {"zero padding", padded, 0, 0},
      {"the first octet after the key", der.size(), 0x01, QXR_ERR_1418},
      {"the last octet", padded - 1, 0x80, QXR_ERR_1418},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> b = blob(c.at, c.octet);
    uint32_t back = 0;
    EXPECT_EQ(QXRX_UnwrapKey(module_, context_, wrapper_, b.data(), uint32_t(b.size()), &back), c.rc);
  }
}

TEST_F(WrapTest, WrapRefusesAMismatchedAlgorithmAndReportsTheRoomNeeded) {
  uint32_t key = importRsa();
  uint32_t length = 8;
  uint8_t small[8];
  EXPECT_EQ(QXRX_WrapKey(module_, context_, &algorithm_, 3, 0, wrapper_, key, small, &length),
            QXR_ERR_BUFFER_TOO_SMALL);
  // The failed call must leave in length the exact size that a full wrap of the same key takes.
  EXPECT_EQ(length, wrap(key).size());

  std::vector<uint8_t> out(4096);
  // The call before overwrote length, so it must be set to the new buffer's size again.
  length = uint32_t(out.size());
  EXPECT_EQ(QXRX_WrapKey(module_, context_, &algorithm_, 2, 0, wrapper_, key, out.data(), &length),
            QXR_ERR_BAD_ARGUMENT);  // selector of the other wrap
  // Without parameters there is no IV, and the wrap is refused instead of falling back to a
  // default.
  ZENC_ALGORITHM noIv = {wrapOid_.data(), nullptr, 0};
  EXPECT_EQ(QXRX_WrapKey(module_, context_, &noIv, 3, 0, wrapper_, key, out.data(), &length), QXR_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QXRX_WrapKey(module_, context_, &algorithm_, 3, 0, key, key, out.data(), &length),
            QXR_ERR_BAD_ARGUMENT);  // an RSA key does not wrap
}

TEST_F(WrapTest, DefaultWrappingKeyWrapsWithItsOwnAlgorithm) {
  // This key is not imported by the test but looked up by its attributes, and exactly one must
  // match.
  std::vector<uint32_t> found = find({number(12, 1), number(10, 6)});
  ASSERT_EQ(found.size(), 1u);
  std::vector<uint8_t> defaultWrap = oid("2.16.840.1.555555.1.2.8.23");
  // The other wrap has its own identifier and selector 2 but takes the same IV parameters.
  ZENC_ALGORITHM algorithm = {defaultWrap.data(), algorithm_.parameters, 16};
  std::vector<uint8_t> out(4096);
  uint32_t length = uint32_t(out.size());
  ASSERT_EQ(QXRX_WrapKey(module_, context_, &algorithm, 2, 0, found[0], importRsa(), out.data(), &length), 0);
  uint32_t back = 0;
  EXPECT_EQ(QXRX_UnwrapKey(module_, context_, found[0], out.data(), length, &back), 0);
  // The blob belongs to the key that made it: the fixture's wrapping key must refuse it.
  EXPECT_EQ(QXRX_UnwrapKey(module_, context_, wrapper_, out.data(), length, &back), QXR_ERR_1418);
}
