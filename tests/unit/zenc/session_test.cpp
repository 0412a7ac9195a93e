// The client half of the session-key exchange against a server made here from the shared
// message codec.
#include <openssl/rand.h>

#include <cstring>

#include "provider_fixture.h"
#include "fake_session_server.h"

using namespace zenc_test;

namespace {

// Plays the client through the provider and the server through FakeSessionServer, with no network
// between them.
class SessionTest : public ProviderTest {
 protected:
  // One whole exchange on the connection; the provider's result of the put.
  int32_t exchange(uint32_t connection, uint8_t flag = 0, int32_t messageResult = 0) {
    uint8_t message[256];
    uint32_t length = sizeof message;
    EXPECT_EQ(PRXDFMX_GetSessionKeyMessage(0, connection, server_.publicKey.data(),
                                           uint32_t(server_.publicKey.size()), message, &length, flag),
              messageResult);
    // Besides the reply, this leaves the agreed key in server_.sessionKey, where a test can use it
    // to check what the provider wrapped.
    std::vector<uint8_t> reply = server_.answer(message, length, connection);
    EXPECT_FALSE(reply.empty());
    return PRXDFMX_PutSessionKeyMessage(0, connection, reply.data(), uint32_t(reply.size()));
  }

  // A session key is found by its connection number: the four bytes of the number as they lie in
  // memory are the key ID.
  std::vector<uint32_t> sessionKeyOf(uint32_t connection, uint32_t context = 0) {
    return find({number(12, 1), number(10, 5), bytes(ZENC_ATTR_KEY_ID, &connection, 4)}, context);
  }

  void TearDown() override {
    // Session keys belong to the process and survive the module's goodbye, so they would otherwise
    // be found by the next test. Finishing a connection without a key only returns an error, which
    // is ignored.
    for (uint32_t c : {41u, 42u}) PRXDFMX_FinishSessionKey(0, c);
    ProviderTest::TearDown();
  }

  zenc_test::FakeSessionServer server_;
};

}  // namespace

TEST_F(SessionTest, ExchangeLeavesOneKeyPerConnectionFoundFromAnyContext) {
  ASSERT_EQ(exchange(41), 0);
  ASSERT_EQ(exchange(42), 0);
  uint32_t other = 0;
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &other), 0);
  std::vector<uint32_t> key41 = sessionKeyOf(41);
  ASSERT_EQ(key41.size(), 1u);
  EXPECT_EQ(sessionKeyOf(41, other), key41);
  EXPECT_EQ(sessionKeyOf(42).size(), 1u);
  EXPECT_NE(sessionKeyOf(42), key41);

  uint8_t algorithm[128];
  ZENC_ATTRIBUTE read[] = {bytes(ZENC_ATTR_ALGORITHM_ID, algorithm, sizeof algorithm)};
  ASSERT_EQ(QXRX_GetAttributeValue(module_, other, key41[0], read, 1), 0);
  EXPECT_EQ(std::vector<uint8_t>(algorithm, algorithm + read[0].length), oid("2.16.840.1.555555.1.2.8.26"));

  // Re-synchronising replaces the key; finishing drops it.
  ASSERT_EQ(exchange(41, 1), 0);
  std::vector<uint32_t> replaced = sessionKeyOf(41);
  ASSERT_EQ(replaced.size(), 1u);
  // The handle is new too, so one kept from before the exchange no longer names the connection's
  // key.
  EXPECT_NE(replaced, key41);
  EXPECT_EQ(PRXDFMX_FinishSessionKey(0, 41), 0);
  EXPECT_TRUE(sessionKeyOf(41).empty());
  EXPECT_EQ(PRXDFMX_FinishSessionKey(0, 41), QXR_ERR_SESSION_KEY_NOT_FOUND);
  // The module's end leaves the process-wide session keys alone.
  ASSERT_EQ(QXRX_Goodbye(module_), 0);
  // Starts the module again with a new context, so that the search below has one to run in.
  SetUp();
  EXPECT_EQ(sessionKeyOf(42).size(), 1u);
}

// With flag 1 and no earlier key the call returns a code other than 0, but the message is
// complete: the server answers it and the exchange ends with a key.
TEST_F(SessionTest, ResynchronisingWithoutAKeyStillMakesTheMessage) {
  EXPECT_EQ(exchange(41, 1, QXR_ERR_KEY_MESSAGE_1459), 0);
  EXPECT_EQ(sessionKeyOf(41).size(), 1u);
}

TEST_F(SessionTest, DamagedOrForeignRepliesAreRefusedAndLeaveNoKey) {
  // Offsets from the first to the last byte of the 100-byte reply. One flipped bit at any of them
  // must be refused, so a fresh message is made and answered each time.
  for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(16), size_t(30), size_t(60), size_t(99)}) {
    uint8_t message[128];
    uint32_t length = sizeof message;
    ASSERT_EQ(PRXDFMX_GetSessionKeyMessage(0, 41, server_.publicKey.data(), uint32_t(server_.publicKey.size()),
                                           message, &length, 0),
              0);
    std::vector<uint8_t> reply = server_.answer(message, length, 41);
    reply[at] ^= 0x02;
    EXPECT_EQ(PRXDFMX_PutSessionKeyMessage(0, 41, reply.data(), uint32_t(reply.size())), QXR_ERR_1418) << at;
    EXPECT_TRUE(sessionKeyOf(41).empty());
  }
  // A reply without a message before it, and a public key that is not the server's kind.
  uint8_t reply[100] = {};
  // Also shows that a refused reply ends its exchange: after the loop nothing is pending, so the
  // answer is bad argument and no longer QXR_ERR_1418.
  EXPECT_EQ(PRXDFMX_PutSessionKeyMessage(0, 41, reply, sizeof reply), QXR_ERR_BAD_ARGUMENT);
  std::vector<uint8_t> rsaPublic(size_t(i2d_PUBKEY(rsaKey(), nullptr)));
  unsigned char *w = rsaPublic.data();
  i2d_PUBKEY(rsaKey(), &w);
  uint8_t message[128];
  uint32_t length = sizeof message;
  EXPECT_EQ(PRXDFMX_GetSessionKeyMessage(0, 41, rsaPublic.data(), uint32_t(rsaPublic.size()), message, &length, 0),
            QXR_ERR_BAD_ARGUMENT);
  // A room of 10 is refused, and length then reports the 100 bytes a message takes.
  length = 10;
  EXPECT_EQ(PRXDFMX_GetSessionKeyMessage(0, 41, server_.publicKey.data(), uint32_t(server_.publicKey.size()),
                                         message, &length, 0),
            QXR_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 100u);
}

// The provider wraps an RSA key under the session key and libcrypto unwraps it with the server's
// copy, so the test passes only if both halves derived the same key.
TEST_F(SessionTest, SessionKeyWrapsWhatTheServerUnwraps) {
  ASSERT_EQ(exchange(41), 0);
  std::vector<uint32_t> key = sessionKeyOf(41);
  ASSERT_EQ(key.size(), 1u);
  uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A parameter block with a single entry, the 8-byte IV that AES key wrap uses as its initial
  // value.
  struct {
    uint32_t count = 1;
    ZENC_PARAMETER_DATA entry;
  } block;
  block.entry = {ZENC_PARAM_IV, 8, iv};
  std::vector<uint8_t> wrapOid = oid("2.16.840.1.555555.1.2.8.27");
  ZENC_ALGORITHM algorithm = {wrapOid.data(), reinterpret_cast<const ZENC_PARAMETER_BLOCK *>(&block), 16};
  std::vector<uint8_t> blob(4096);
  uint32_t length = uint32_t(blob.size());
  ASSERT_EQ(QXRX_WrapKey(module_, context_, &algorithm, 3, 0, key[0], importRsa(), blob.data(), &length), 0);
  blob.resize(length);
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  std::vector<uint8_t> plain(blob.size());
  int n = 0, tail = 0;
  ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, server_.sessionKey, iv), 1);
  // The wrapped data begins 14 bytes into the blob, so those are skipped. Unwrapping compares the
  // recovered initial value with iv and fails on a wrong key, so success is proof enough without
  // comparing the plain text.
  EXPECT_EQ(EVP_DecryptUpdate(ctx, plain.data(), &n, blob.data() + 14, int(blob.size() - 14)), 1);
  EXPECT_EQ(EVP_DecryptFinal_ex(ctx, plain.data() + n, &tail), 1);
  EVP_CIPHER_CTX_free(ctx);
}
