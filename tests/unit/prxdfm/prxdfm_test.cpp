// The client side of the exchange against a scripted server standing in the directory
// client's table: layouts, statuses, failures of each request, and the provider's part.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "crypto/prxdfm/prxdfm.h"
#include "crypto/qxr_client.h"
#include "crypto/stubs/qxr_calls.h"
#include "fake_session_server.h"
#include "vriq/vriq_codes.h"

namespace {

namespace p = zenc_protocol;

// The fakes installed in the function table take their instructions from this one object and leave
// their records in it. SetUp assigns a new value before each test. The default failVerb of 0
// matches none of the verbs 1 to 3, so no request fails unless a test asks for it.
struct Script {
  zenc_test::FakeSessionServer server;
  std::vector<std::vector<uint8_t>> requests;  // what the client sent, in order
  int32_t lookupResult = 0;
  int32_t failVerb = 0, failCode = 0;  // the request of this verb fails with this code
  int32_t keyLengthStatus = 0;         // status of verb 1
  int32_t announcedKeyLength = -1;     // verb 1 announces this length instead (-1: the real one)
  std::vector<uint8_t> lastName;
  uint8_t lastVersion[3] = {};
} script;

// fakeLookup hands out this id and fakeRequest insists on getting it back, so a client that
// ignored the lookup's answer would fail.
constexpr uint32_t kExtension = 0x55;

int32_t fakeLookup(uint32_t, const char* name, uint32_t* id, uint8_t version[3], void*) {
  // The terminator is stored too, which is why the name check below stops one element before the
  // end.
  script.lastName.assign(name, name + std::strlen(name) + 1);
  std::memcpy(script.lastVersion, version, 3);
  *id = kExtension;
  return script.lookupResult;
}

// Least significant byte first: 8192 becomes 00 20 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A request starts with six bytes: the verb, the kind, and the policy as a little-endian 32-bit
// number. Verb 3 adds the client's message after them. A reply starts with a 32-bit status,
// followed by the key length for verb 1, the public key for verb 2 or the server's answer for verb
// 3.
int32_t fakeRequest(uint32_t connection, uint32_t extension, uint32_t length, const void* request,
                    uint32_t* replyLength, void* reply) {
  const uint8_t* in = static_cast<const uint8_t*>(request);
  // Recording comes before the checks, so a request that is then made to fail still appears in
  // verbs().
  script.requests.emplace_back(in, in + length);
  if (extension != kExtension || length < 6) return -255;
  const uint8_t verb = in[0];
  if (verb == script.failVerb) return script.failCode;
  std::vector<uint8_t> out;
  if (verb == 1) {
    put32(out, uint32_t(script.keyLengthStatus));
    put32(out, script.announcedKeyLength >= 0 ? uint32_t(script.announcedKeyLength)
                                              : uint32_t(script.server.publicKey.size()));
  } else if (verb == 2) {
    put32(out, 0);
    // With an announced length, the key is filler of that length, so 8192 makes a reply of 4 +
    // 8192 = 8196 bytes that is consistent with verb 1 but holds no real key.
    if (script.announcedKeyLength >= 0)
      out.resize(4 + size_t(script.announcedKeyLength), 0xAB);
    else
      out.insert(out.end(), script.server.publicKey.begin(), script.server.publicKey.end());
  } else {
    // The server gets the message without the six header bytes. An empty answer means it rejected
    // the message, and that is reported in the status word while the request itself still
    // succeeds.
    std::vector<uint8_t> answer = script.server.answer(in + 6, length - 6, connection);
    put32(out, answer.empty() ? uint32_t(QXR_ERR_1418) : 0);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  // replyLength holds the capacity on entry and the number of bytes written on return. A reply
  // that does not fit is refused before anything is copied.
  if (out.size() > *replyLength) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::memcpy(reply, out.data(), out.size());
  *replyLength = uint32_t(out.size());
  return 0;
}

class PrxdfmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script();
    // Clearing the whole table first leaves the two fakes as its only entries, so these tests
    // cannot reach a real directory client through it.
    for (auto& slot : ZQCFunctionTable) slot = nullptr;
    ZQCFunctionTable[vriq::binding::slotOf(vriq::binding::kList_ZQCVQPXGetInfoByName)] =
        reinterpret_cast<void*>(&fakeLookup);
    ZQCFunctionTable[vriq::binding::slotOf(vriq::binding::kList_ZQCVQPXRequest)] =
        reinterpret_cast<void*>(&fakeRequest);
    ZQCFunctionsLoaded = 1;
    ASSERT_EQ(QXR_Init(&word_), 0);
    ASSERT_EQ(QXR_CreateContext(0, &context_), 0);
  }
  void TearDown() override {
    // The key is dropped while the provider is still running. This also works after tests that
    // made no key, because PRXDFM_FinishSessionKey answers 0 then as well.
    PRXDFM_FinishSessionKey(kConnection);
    QXR_ShutdownAll();
    // The flag SetUp raised is lowered before initZQCFunctions runs, so the table of fakes is no
    // longer marked as loaded.
    ZQCFunctionsLoaded = 0;
    initZQCFunctions();
  }
  std::vector<uint8_t> verbs() const {
    std::vector<uint8_t> v;
    for (const auto& r : script.requests) v.push_back(r[0]);
    return v;
  }
  static constexpr uint32_t kConnection = 0x3301;
  uint32_t word_ = 0, context_ = 0;
};

}  // namespace

TEST_F(PrxdfmTest, InitSendsTheThreeRequestsAndLeavesTheKeyInTheProvider) {
  ASSERT_EQ(PRXDFM_InitSessionKey(kConnection), 0);
  EXPECT_EQ(std::string(script.lastName.begin(), script.lastName.end() - 1), "Talvor_PRXDFM");
  EXPECT_EQ(script.lastVersion[0], 1);
  EXPECT_EQ(script.lastVersion[1], 0);
  EXPECT_EQ(script.lastVersion[2], 0);
  ASSERT_EQ(verbs(), (std::vector<uint8_t>{1, 2, 3}));
  // Exchange type 0 goes out as kind 1, and the same policy word is repeated in each of the three
  // requests.
  for (const auto& r : script.requests) {
    EXPECT_EQ(r[1], 1);  // exchange type 0
    EXPECT_EQ(p::getLe32(r.data() + 2), ZENC_SESSION_POLICY);
  }
  EXPECT_EQ(script.requests[0].size(), 6u);
  EXPECT_EQ(script.requests[2].size(), 6u + p::kMessageSize);
  uint32_t handle = 0;
  EXPECT_EQ(PRXDFM_FindSessionKey(context_, kConnection, 0, &handle), 0);
  // Keys are filed by connection, so the neighbouring number finds nothing.
  EXPECT_EQ(PRXDFM_FindSessionKey(context_, kConnection + 1, 0, &handle), QXR_ERR_SESSION_KEY_NOT_FOUND);
}

// The type is part of what a key is filed under: the key made with type 2 is not found with type
// 0. The second finish reports the missing key, unlike PRXDFM_FinishSessionKey, which answers 0 in
// that situation.
TEST_F(PrxdfmTest, GenericTypeSendsKindTwoOnlyInTheSessionKeyRequest) {
  ASSERT_EQ(PRXDFM_InitSessionKeyGeneric(kConnection, 2), 0);
  ASSERT_EQ(script.requests.size(), 3u);
  EXPECT_EQ(script.requests[0][1], 1);
  EXPECT_EQ(script.requests[1][1], 1);
  EXPECT_EQ(script.requests[2][1], 2);
  uint32_t handle = 0;
  EXPECT_EQ(PRXDFM_FindSessionKey(context_, kConnection, 2, &handle), 0);
  EXPECT_EQ(PRXDFM_FindSessionKey(context_, kConnection, 0, &handle), QXR_ERR_SESSION_KEY_NOT_FOUND);
  EXPECT_EQ(PRXDFM_FinishSessionKeyGeneric(kConnection, 2), 0);
  EXPECT_EQ(PRXDFM_FinishSessionKeyGeneric(kConnection, 2), QXR_ERR_SESSION_KEY_NOT_FOUND);
}

TEST_F(PrxdfmTest, ServerStatusesAndRequestFailures) {
  struct Case {
    const char* what;
    int32_t keyLengthStatus, failVerb, failCode, lookupResult;
    int32_t expected;
    std::vector<uint8_t> verbsSent;
  };
  // A nonzero server status is returned as it is. A failed request for verb 1 or 2 becomes
  // QXR_ERR_EXTENSION_REQUEST whatever its code was, while the codes of verb 3 and of the lookup
  // pass through unchanged. The last column shows that the exchange stops at the first failure.
  const Case cases[] = {
      {"verb 1 status", 5, 0, 0, 0, 5, {1}},
      {"verb 1 fails", 0, 1, KVR_ERR_CLIENT_NOT_BOUND, 0, QXR_ERR_EXTENSION_REQUEST, {1}},
      {"verb 2 fails", 0, 2, -255, 0, QXR_ERR_EXTENSION_REQUEST, {1, 2}},
      {"verb 3 fails", 0, 3, KVR_ERR_CLIENT_NOT_BOUND, 0, KVR_ERR_CLIENT_NOT_BOUND, {1, 2, 3}},
      {"lookup fails", 0, 0, 0, KVR_ERR_CLIENT_NOT_BOUND, KVR_ERR_CLIENT_NOT_BOUND, {}},
  };
  for (const Case& c : cases) {
    // The cases share one fixture, so the record is emptied and each control is overwritten before
    // the next exchange.
    script.requests.clear();
    script.keyLengthStatus = c.keyLengthStatus;
    script.failVerb = c.failVerb;
    script.failCode = c.failCode;
    script.lookupResult = c.lookupResult;
    EXPECT_EQ(PRXDFM_InitSessionKey(kConnection), c.expected) << c.what;
    EXPECT_EQ(verbs(), c.verbsSent) << c.what;
  }
}

TEST_F(PrxdfmTest, KeyOfExactlyTheBufferIsFetchedAndOneByteMoreIsRefused) {
  script.announcedKeyLength = 8192;
  // Fetched whole; the provider then finds it is no key of its kind.
  EXPECT_EQ(PRXDFM_InitSessionKey(kConnection), QXR_ERR_BAD_ARGUMENT);
  // Verb 3 is missing because the provider rejects the filler key before there is a message to
  // send.
  EXPECT_EQ(verbs(), (std::vector<uint8_t>{1, 2}));
  script.requests.clear();
  script.announcedKeyLength = 8193;
  EXPECT_EQ(PRXDFM_InitSessionKey(kConnection), QXR_ERR_BUFFER_TOO_SMALL);
  // The length announced by verb 1 is enough for the refusal, so the key is not requested.
  EXPECT_EQ(verbs(), (std::vector<uint8_t>{1}));
}

TEST_F(PrxdfmTest, ResynchronisingWithoutAKeyGoesOnToTheSessionKeyRequest) {
  // The provider answers QXR_ERR_KEY_MESSAGE_1459 for the message; the exchange goes on.
  ASSERT_EQ(PRXDFM_SyncSessionKey(kConnection), 0);
  EXPECT_EQ(verbs(), (std::vector<uint8_t>{1, 2, 3}));
}

// Once the client is stopped, starting an exchange is refused before any request goes out, and it
// reports QXR_ERR_POLICY where the key lookup reports QXR_ERR_NOT_INITIALIZED. TearDown then calls
// QXR_ShutdownAll a second time.
TEST_F(PrxdfmTest, FinishAlwaysAnswersZeroAndStoppedClientGivesPolicyFailure) {
  EXPECT_EQ(PRXDFM_FinishSessionKey(kConnection), 0);  // the provider had nothing
  QXR_ShutdownAll();
  EXPECT_EQ(PRXDFM_InitSessionKey(kConnection), QXR_ERR_POLICY);
  EXPECT_TRUE(script.requests.empty());
  uint32_t handle = 0;
  EXPECT_EQ(PRXDFM_FindSessionKey(context_, kConnection, 0, &handle), QXR_ERR_NOT_INITIALIZED);
}
