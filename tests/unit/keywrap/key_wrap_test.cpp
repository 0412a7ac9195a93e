// Wrap modes through the crypto client and the provider.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/qxr_client.h"
#include "crypto/stubs/qxr_calls.h"
#include "test_support/openssl_keys.h"
#include "test_support/provider_keys.h"
#include "toolkit/keywrap/key_wrap.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx_test_keys.h"

namespace {

// Wraps an RSA private key, unwraps it again and compares its exported encoding with the original,
// and checks which layer answers when a step is refused. The fixture starts the provider, opens a
// context and imports the private key; the tests then add the wrapping keys that a mode needs.
// Mode 0 finds its wrapping key by an identifier block, mode 1 by the connection number, and mode
// 2 needs neither. These 12 bytes are the start of the object identifiers that mark the
// algorithms.
const uint8_t kMaker[12] = {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0xA1, 0xF4, 0x23, 0x01, 0x02, 0x08};

// The prefix is tag 06, length 0B (11) and ten contents octets, so it becomes a complete
// identifier only with the octet added here. An arc below 128 fits in that single octet.
std::vector<uint8_t> makerOid(uint8_t arc) {
  std::vector<uint8_t> oid(kMaker, kMaker + 12);
  oid.push_back(arc);
  return oid;
}

class KeyWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QXR_Init(&word_), 0);
    ASSERT_EQ(QXR_CreateContext(0, &context_), 0);
    // Being static, the RSA key is generated once and serves all tests of the fixture, while the
    // import below is repeated for each new context.
    static EVP_PKEY* rsa = EVP_RSA_gen(1024);
    der_ = pkcs8(rsa);
    ASSERT_EQ(QXRX_TestImportPrivateKey(context_, der_.data(), uint32_t(der_.size()), &key_), 0);
  }
  void TearDown() override { QXR_ShutdownAll(); }

  // A local wrapping key (kind 4) with an identifier and an algorithm.
  uint32_t localKey(const std::vector<uint8_t>& id, const std::vector<uint8_t>& algorithm, uint8_t fill = 0x42) {
    uint8_t secret[32];
    std::fill(secret, secret + 32, fill);
    ZENC_ATTRIBUTE rows[] = {{ZENC_ATTR_TOKEN, ZENC_NUMBER_VALUE, 1, 0},
                             {ZENC_ATTR_KEY_KIND, ZENC_NUMBER_VALUE, 4, 0},
                             {ZENC_ATTR_KEY_ID, const_cast<uint8_t*>(id.data()), uint32_t(id.size()), 0},
                             {ZENC_ATTR_ALGORITHM_ID, const_cast<uint8_t*>(algorithm.data()),
                              uint32_t(algorithm.size()), 0}};
    uint32_t key = 0;
    // An ASSERT cannot be used in a function that returns a value, so a failed import is recorded
    // and the caller carries on with whatever key holds, 0 if it was not set.
    EXPECT_EQ(QXRX_TestImportSecretKey(context_, secret, rows, 4, &key), 0);
    return key;
  }

  std::vector<uint8_t> exportKey(uint32_t key) { return exportPrivateKey(context_, key); }

  uint32_t word_ = 0;
  uint32_t context_ = 0;
  uint32_t key_ = 0;
  // PKCS#8 encoding of the key behind key_; an unwrapped key must export to exactly these bytes.
  std::vector<uint8_t> der_;
};

}  // namespace

TEST_F(KeyWrapTest, ModeTwoRoundTripsUnderTheDefaultWrappingKey) {
  std::vector<uint8_t> blob(4096);
  // Goes in as the room in blob and comes back as the size of the wrapped key, which the unwrap
  // then takes as its input length.
  uint32_t length = uint32_t(blob.size());
  ASSERT_EQ(pkis_WrapZencKey(context_, 0, key_, u"ignored", 0, &length, blob.data(), 2), 0);
  EXPECT_EQ(blob[1], 2);  // the wrap of the default key's algorithm
  uint32_t back = 0;
  ASSERT_EQ(pkis_UnwrapZencKey(context_, 0, nullptr, length, blob.data(), &back, 2), 0);
  EXPECT_EQ(exportKey(back), der_);
  // Only the low 8 bits of the mode count.
  ASSERT_EQ(pkis_UnwrapZencKey(context_, 0, nullptr, length, blob.data(), &back, uint8_t(0x102)), 0);
}

TEST_F(KeyWrapTest, ModeZeroUnwrapsUnderTheKeyItsIdentifierNames) {
  const std::vector<uint8_t> id = {'k', 'e', 'y', '-', '7'};
  const uint32_t wrapper = localKey(id, makerOid(26));
  // A second key of the same kind and algorithm but with another secret: the round trip succeeds
  // only if the unwrap goes by the identifier and not by the first key that fits.
  localKey({'o', 't', 'h', 'e', 'r'}, makerOid(26), 0x55);
  // Made inside the provider, as the unwrap allows.
  uint8_t iv[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  struct {
    uint32_t count;
    ZENC_PARAMETER_DATA entry;
  } block = {1, {ZENC_PARAM_IV, 8, iv}};
  std::vector<uint8_t> wrapOid = makerOid(27);
  ZENC_ALGORITHM algorithm = {wrapOid.data(), reinterpret_cast<const ZENC_PARAMETER_BLOCK*>(&block), 16};
  std::vector<uint8_t> blob(4096);
  uint32_t length = uint32_t(blob.size());
  ASSERT_EQ(QXR_WrapKey(context_, &algorithm, 3, 0, wrapper, key_, blob.data(), &length), 0);

  // The block is a 4-byte length in the machine's byte order followed by the identifier, here 4 +
  // 5 = 9 bytes.
  std::vector<uint8_t> idBlock(4 + id.size());
  const uint32_t idLength = uint32_t(id.size());
  std::memcpy(idBlock.data(), &idLength, 4);
  std::memcpy(idBlock.data() + 4, id.data(), id.size());
  uint32_t back = 0;
  ASSERT_EQ(pkis_UnwrapZencKey(context_, 0, idBlock.data(), length, blob.data(), &back, 0), 0);
  EXPECT_EQ(exportKey(back), der_);

  // The provider's refusal comes back unchanged in mode 0.
  blob[30] ^= 1;
  EXPECT_EQ(pkis_UnwrapZencKey(context_, 0, idBlock.data(), length, blob.data(), &back, 0), QXR_ERR_1418);
  // An identifier nobody has, and one longer than the block allows.
  idBlock[4] = 'x';
  // The blob is still the altered one, so getting this code instead of QXR_ERR_1418 shows that the
  // key lookup comes before the unwrap.
  EXPECT_EQ(pkis_UnwrapZencKey(context_, 0, idBlock.data(), length, blob.data(), &back, 0),
            VRIQ_ERR_WRAPPING_KEY_NOT_FOUND);
  // The block really holds 9 bytes, so the length has to be refused before that many identifier
  // bytes are read.
  const uint32_t huge = vriq::keywrap::kMaxIdentifier + 1;
  std::memcpy(idBlock.data(), &huge, 4);
  EXPECT_EQ(pkis_UnwrapZencKey(context_, 0, idBlock.data(), length, blob.data(), &back, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(pkis_UnwrapZencKey(context_, 0, nullptr, length, blob.data(), &back, 0), VRIQ_ERR_BAD_PARAMETER);
}

TEST_F(KeyWrapTest, ModesTheWrapRefusesBeforeAnyProviderCall) {
  std::vector<uint8_t> blob(64);
  uint32_t length = uint32_t(blob.size()), back = 0;
  QXR_ShutdownAll();  // a provider call would answer QXR_ERR_NOT_INITIALIZED
  EXPECT_EQ(pkis_WrapZencKey(context_, 0, key_, u"", 0, &length, blob.data(), 0), VRIQ_ERR_UNSUPPORTED);
  EXPECT_EQ(pkis_WrapZencKey(context_, 0, key_, u"", 0, &length, blob.data(), 3), VRIQ_ERR_FAILURE);
  EXPECT_EQ(pkis_UnwrapZencKey(context_, 0, nullptr, 64, blob.data(), &back, 3), VRIQ_ERR_FAILURE);
  // The counterpart to the refusals above: mode 1 does reach the provider, which shows that the
  // shutdown would have exposed a call in the other modes.
  EXPECT_EQ(pkis_WrapZencKey(context_, 0, key_, u"", 0, &length, blob.data(), 1), QXR_ERR_NOT_INITIALIZED);
}

TEST_F(KeyWrapTest, ModeOneWithoutAKeyOrWithAForeignAlgorithm) {
  std::vector<uint8_t> blob(4096);
  uint32_t length = uint32_t(blob.size()), back = 0;
  // The four bytes of this number also serve as the key identifier below, which is how mode 1 gets
  // from a connection to its key.
  const uint32_t connection = 0x4711;
  EXPECT_EQ(pkis_WrapZencKey(context_, connection, key_, u"CN=a", 0, &length, blob.data(), 1),
            VRIQ_ERR_SESSION_KEY_STALE);
  EXPECT_EQ(pkis_UnwrapZencKey(context_, connection, nullptr, 64, blob.data(), &back, 1), VRIQ_ERR_SESSION_KEY_STALE);

  // A session-kind key of the context whose algorithm is not a wrapping one; then one whose
  // identifier is a 12-byte prefix of a known one.
  for (const std::vector<uint8_t>& algorithm : {makerOid(99), std::vector<uint8_t>(kMaker, kMaker + 12)}) {
    uint8_t secret[32] = {};
    ZENC_ATTRIBUTE rows[] = {{ZENC_ATTR_TOKEN, ZENC_NUMBER_VALUE, 1, 0},
                             {ZENC_ATTR_KEY_KIND, ZENC_NUMBER_VALUE, 5, 0},
                             {ZENC_ATTR_KEY_ID, const_cast<uint32_t*>(&connection), 4, 0},
                             {ZENC_ATTR_ALGORITHM_ID, const_cast<uint8_t*>(algorithm.data()),
                              uint32_t(algorithm.size()), 0}};
    uint32_t odd = 0;
    ASSERT_EQ(QXRX_TestImportSecretKey(context_, secret, rows, 4, &odd), 0);
    // The earlier wrap calls were also given length, so the full room is set again for this one.
    length = uint32_t(blob.size());
    // The 12-byte identifier equals the first 12 bytes of a known 13-byte one, so a comparison
    // over the shorter length would accept it; the lengths have to match too.
    EXPECT_EQ(pkis_WrapZencKey(context_, connection, key_, u"CN=a", 0, &length, blob.data(), 1),
              VRIQ_ERR_WRAP_ALGORITHM);
    // The unwrap does not look at the algorithm: the provider's refusal comes back unchanged.
    EXPECT_EQ(pkis_UnwrapZencKey(context_, connection, nullptr, 64, blob.data(), &back, 1), QXR_ERR_BAD_ARGUMENT);
    // Both rounds use the same connection number as identifier, so the first key must go before
    // the second is imported, or the lookup could find the wrong one.
    ASSERT_EQ(QXR_DestroyObject(context_, odd), 0);
  }
}
