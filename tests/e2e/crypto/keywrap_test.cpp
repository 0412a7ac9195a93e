// Keys that travel between the library and a server under the connection's session key.
#include "crypto/prxdfm/prxdfm.h"
#include "crypto_fixture.h"
#include "toolkit/keywrap/key_wrap.h"
#include "vriq/vriq_codes.h"

using namespace crypto_e2e;

namespace {

// Moves an RSA private key between library and server in both directions and compares the DER that
// arrives with the original. The session key belongs to the connection, so PRXDFM_InitSessionKey
// has to succeed before the first wrap. A damaged blob, a blob made under another connection's key
// and a missing session key must all give VRIQ_ERR_SESSION_KEY_STALE.
const char16_t kSeed[] = u"CN=alice.OU=PKI.O=ACME";

}  // namespace

TEST_F(CryptoE2eTest, KeyWrappedByTheLibraryUnwrapsAtTheServer) {
  KVR_CONTEXT a = connect();
  ASSERT_EQ(PRXDFM_InitSessionKey(a), 0);
  std::vector<uint8_t> blob(8192);
  uint32_t length = uint32_t(blob.size());
  // The wrap replaces the capacity in length with the blob's real size. The unwrap and the damage
  // at length - 3 rely on that, as the rest of the 8192 bytes is unused.
  ASSERT_EQ(pkis_WrapZencKey(context_, a, importRsa(), kSeed, 0, &length, blob.data(), 1), 0);
  std::vector<uint8_t> der(8192);
  uint32_t derLength = uint32_t(der.size());
  ASSERT_EQ(ServerSide::get().unwrap(a, blob.data(), length, der.data(), &derLength), 0);
  // Vector equality compares sizes too, so the unused tail has to go first.
  der.resize(derLength);
  EXPECT_EQ(der, pkcs8(rsaKey()));

  // Damaged on the way: the server asks for a new session key.
  blob[length - 3] ^= 0x10;
  derLength = 8192;
  EXPECT_EQ(ServerSide::get().unwrap(a, blob.data(), length, der.data(), &derLength), VRIQ_ERR_SESSION_KEY_STALE);
  PRXDFM_FinishSessionKey(a);
}

TEST_F(CryptoE2eTest, KeyWrappedByTheServerUnwrapsInTheLibrary) {
  KVR_CONTEXT a = connect();
  ASSERT_EQ(PRXDFM_InitSessionKey(a), 0);
  std::vector<uint8_t> der = pkcs8(rsaKey());
  std::vector<uint8_t> blob(8192);
  uint32_t length = uint32_t(blob.size());
  ASSERT_EQ(ServerSide::get().wrap(a, der.data(), uint32_t(der.size()), blob.data(), &length), 0);
  uint32_t key = 0;
  ASSERT_EQ(pkis_UnwrapZencKey(context_, a, nullptr, length, blob.data(), &key, 1), 0);
  EXPECT_EQ(exportKey(key), der);

  // A damaged blob and a blob under another connection's key both ask for re-synchronisation.
  blob[20] ^= 0x01;
  EXPECT_EQ(pkis_UnwrapZencKey(context_, a, nullptr, length, blob.data(), &key, 1), VRIQ_ERR_SESSION_KEY_STALE);
  // Flipping the same bit again restores the blob, so the next refusal comes from b's different
  // key and not from the damage.
  blob[20] ^= 0x01;
  KVR_CONTEXT b = connect();
  ASSERT_EQ(PRXDFM_InitSessionKey(b), 0);
  EXPECT_EQ(pkis_UnwrapZencKey(context_, b, nullptr, length, blob.data(), &key, 1), VRIQ_ERR_SESSION_KEY_STALE);
  PRXDFM_FinishSessionKey(a);
  PRXDFM_FinishSessionKey(b);
}

TEST_F(CryptoE2eTest, NoSessionKeyMeansStaleOnBothSides) {
  KVR_CONTEXT a = connect();
  std::vector<uint8_t> blob(8192);
  uint32_t length = uint32_t(blob.size());
  EXPECT_EQ(pkis_WrapZencKey(context_, a, importRsa(), kSeed, 0, &length, blob.data(), 1), VRIQ_ERR_SESSION_KEY_STALE);
  EXPECT_EQ(pkis_UnwrapZencKey(context_, a, nullptr, 64, blob.data(), &length, 1), VRIQ_ERR_SESSION_KEY_STALE);
  std::vector<uint8_t> der = pkcs8(rsaKey());
  // The unwrap above took length as its key output, so it must hold the capacity again before the
  // server's wrap.
  length = uint32_t(blob.size());
  EXPECT_EQ(ServerSide::get().wrap(a, der.data(), uint32_t(der.size()), blob.data(), &length),
            VRIQ_ERR_SESSION_KEY_STALE);
  EXPECT_EQ(ServerSide::get().unwrap(a, blob.data(), 64, der.data(), &length), VRIQ_ERR_SESSION_KEY_STALE);
}
