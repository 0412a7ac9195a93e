// The session-key exchange between the library and a server of the embedded directory.
#include "crypto/prxdfm/prxdfm.h"
#include "crypto_fixture.h"
#include "vriq/vriq_codes.h"

using namespace crypto_e2e;

namespace {

std::vector<uint32_t> sessionKeysOf(uint32_t context, uint32_t connection) {
  uint32_t handle = 0;
  if (PRXDFM_FindSessionKey(context, connection, 0, &handle) != 0) return {};
  return {handle};
}

// Cuts every extension reply to a number of bytes.
uint32_t cutTo = 0;
vriqtest::SlotOverride* cutter = nullptr;
int32_t cutReplies(uint32_t connection, uint32_t extension, uint32_t length, const void* request,
                   uint32_t* replyLength, void* reply) {
  auto original = reinterpret_cast<decltype(&cutReplies)>(cutter->original());
  int32_t rc = original(connection, extension, length, request, replyLength, reply);
  if (rc == 0 && *replyLength > cutTo) *replyLength = cutTo;
  return rc;
}

// Flips one byte of the client's key message (after the 6-byte request head) on its way.
size_t flipAt = 0;
vriqtest::SlotOverride* flipper = nullptr;
int32_t flipMessageByte(uint32_t connection, uint32_t extension, uint32_t length, const void* request,
                        uint32_t* replyLength, void* reply) {
  auto original = reinterpret_cast<decltype(&flipMessageByte)>(flipper->original());
  std::vector<uint8_t> changed(static_cast<const uint8_t*>(request), static_cast<const uint8_t*>(request) + length);
  if (length >= 6 + 100) changed[6 + flipAt] ^= 0x01;
  return original(connection, extension, length, changed.data(), replyLength, reply);
}

}  // namespace

TEST_F(CryptoE2eTest, AClientMessageWithABrokenMacIsRefused) {
  const ServerSide& server = ServerSide::get();
  KVR_CONTEXT a = connect();
  vriqtest::SlotOverride over(vriq::binding::kList_ZQCVQPXRequest, reinterpret_cast<void*>(&flipMessageByte));
  flipper = &over;
  struct Case {
    const char* name;
    size_t at;  // in the 100-byte message: fields up to 68, then the MAC
  } cases[] = {{"first MAC byte", 68}, {"last MAC byte", 99}, {"a nonce byte the MAC covers", 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flipAt = c.at;
    EXPECT_EQ(PRXDFM_InitSessionKey(a), QXR_ERR_1418);
    EXPECT_EQ(server.hasKey(a), 0);
    EXPECT_TRUE(sessionKeysOf(context_, a).empty());
  }
  flipper = nullptr;
}

TEST_F(CryptoE2eTest, InitSyncAndFinishKeepOneKeyPerConnectionOnBothSides) {
  const ServerSide& server = ServerSide::get();
  KVR_CONTEXT a = connect(), b = connect(vriqtest::kSrv2Full);
  EXPECT_EQ(server.hasKey(a), 0);
  ASSERT_EQ(PRXDFM_InitSessionKey(a), 0);
  ASSERT_EQ(PRXDFM_InitSessionKey(b), 0);
  EXPECT_EQ(server.hasKey(a), 1);
  std::vector<uint32_t> first = sessionKeysOf(context_, a);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(sessionKeysOf(context_, b), first);

  // A key wrapped by the server now unwraps in the library under the new key; after a
  // re-synchronisation the key object is a new one and the old blob no longer unwraps.
  std::vector<uint8_t> der = pkcs8(rsaKey());
  std::vector<uint8_t> blob(8192);
  uint32_t length = uint32_t(blob.size());
  ASSERT_EQ(server.wrap(a, der.data(), uint32_t(der.size()), blob.data(), &length), 0);
  blob.resize(length);
  uint32_t key = 0;
  ASSERT_EQ(QXR_UnwrapKey(context_, first[0], blob.data(), length, &key), 0);
  EXPECT_EQ(exportKey(key), der);

  ASSERT_EQ(PRXDFM_SyncSessionKey(a), 0);
  std::vector<uint32_t> second = sessionKeysOf(context_, a);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second, first);
  EXPECT_EQ(QXR_UnwrapKey(context_, second[0], blob.data(), length, &key), QXR_ERR_1418);

  EXPECT_EQ(PRXDFM_FinishSessionKey(a), 0);
  EXPECT_TRUE(sessionKeysOf(context_, a).empty());
  EXPECT_EQ(PRXDFM_FinishSessionKey(a), 0);  // nothing left to finish: still 0
  EXPECT_EQ(sessionKeysOf(context_, b).size(), 1u);
  PRXDFM_FinishSessionKey(b);
}

TEST_F(CryptoE2eTest, ServerDropsTheKeyWhenTheConnectionCloses) {
  const ServerSide& server = ServerSide::get();
  KVR_CONTEXT a = connect();
  ASSERT_EQ(PRXDFM_InitSessionKey(a), 0);
  EXPECT_EQ(server.hasKey(a), 1);
  ZQCFreeContext(a);
  connections_.clear();
  EXPECT_EQ(server.hasKey(a), 0);
  PRXDFM_FinishSessionKey(a);
}

TEST_F(CryptoE2eTest, ServerWithoutTheExtensionAnswersTheDirectorysCode) {
  KVR_CONTEXT a = connect();
  ASSERT_EQ(ServerSide::get().service(0), 0);
  const int32_t rc = PRXDFM_InitSessionKey(a);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(rc, KVR_ERR_ENTRY_NOT_FOUND);
  uint32_t handle = 0;
  EXPECT_EQ(PRXDFM_FindSessionKey(context_, a, 0, &handle), QXR_ERR_SESSION_KEY_NOT_FOUND);
}

TEST_F(CryptoE2eTest, RepliesShorterThanTheirLayoutAreBadParameters) {
  KVR_CONTEXT a = connect();
  vriqtest::SlotOverride over(vriq::binding::kList_ZQCVQPXRequest, reinterpret_cast<void*>(&cutReplies));
  cutter = &over;
  for (uint32_t keep : {0u, 3u, 7u}) {
    cutTo = keep;
    EXPECT_EQ(PRXDFM_InitSessionKey(a), VRIQ_ERR_BAD_PARAMETER) << keep;
  }
  // A key reply cut inside the key; a session-key reply cut inside the server's message.
  cutTo = 8 + 20;
  EXPECT_EQ(PRXDFM_InitSessionKey(a), VRIQ_ERR_BAD_PARAMETER);
  cutTo = 60;  // verb 1 and 2 replies fit, verb 3's message does not
  EXPECT_NE(PRXDFM_InitSessionKey(a), 0);
  cutter = nullptr;
}

TEST_F(CryptoE2eTest, ExchangeNeedsTheClientStarted) {
  KVR_CONTEXT a = connect();
  QXR_ShutdownAll();
  EXPECT_EQ(PRXDFM_InitSessionKey(a), QXR_ERR_POLICY);
  ASSERT_EQ(QXR_Init(&moduleWord_), 0);
  ASSERT_EQ(QXR_CreateContext(0, &context_), 0);
}

TEST_F(CryptoE2eTest, DirectoryNotBoundGivesItsCode) {
  KVR_CONTEXT a = connect();
  vriqtest::Directory::instance().unbind();
  EXPECT_EQ(PRXDFM_InitSessionKey(a), KVR_ERR_CLIENT_NOT_BOUND);
  vriqtest::Directory::instance().bind();
}
