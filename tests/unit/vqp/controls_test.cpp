// Test controls: injected codes and truncated replies, version caps, recorded requests.

#include <gtest/gtest.h>

#include "test_client.h"
#include "vqp_fixture.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

namespace {

// Sends a 9-byte ping on verb 93: a leading 1, the option as a little-endian word of which only
// the low byte is set, then the word 0x9EF. The reply is cut to the length the call reports, and
// it is handed back even when the call fails.
int32_t pingRc(uint32_t connection, uint32_t option, std::vector<uint8_t>* reply = nullptr) {
  uint8_t request[9] = {1, uint8_t(option), 0, 0, 0, 0xEF, 9, 0, 0};
  std::vector<uint8_t> area(512);
  uint32_t length = 0;
  int32_t rc = kvr::impl::ZQCVQPRequest(connection, 93, 9, request, 512, &length, area.data());
  area.resize(length);
  if (reply) *reply = area;
  return rc;
}

}  // namespace

// Adds a second connection to a server that differs from server_ only in its entry id. A control
// set for one server can then be told apart from one set for server 0, which stands for every
// server.
class ControlsTest : public VqpTest {
 protected:
  void SetUp() override {
    VqpTest::SetUp();
    other_ = server_;
    other_.entryId = kServerId + 1;
    fake_engine::bindConnection(kOtherConnection, other_);
  }
  void TearDown() override {
    fake_engine::closeConnection(kOtherConnection);
    VqpTest::TearDown();
  }
  static constexpr uint32_t kOtherConnection = 9;
  kvr::ServerRecord other_;
};

TEST_F(ControlsTest, InjectedCodeServesTheCountedRequestsOfThatServer) {
  ASSERT_EQ(kvr::impl::KVRTestInjectCode(kServerId, 14, -1264, 2), 0);
  // The other server's request must neither get the injected code nor use up one of its two
  // servings, so it is sent before them.
  EXPECT_EQ(pkiRequest(kOtherConnection, 14, version(0), 512).code, 0);
  for (int i = 0; i < 2; ++i) {
    Exchange x = pkiRequest(kConnection, 14, version(0), 512);
    EXPECT_EQ(x.code, -1264);
    EXPECT_TRUE(x.reply.empty());
  }
  EXPECT_EQ(pkiRequest(kConnection, 14, version(0), 512).code, 0);
}

TEST_F(ControlsTest, InjectionForEveryServerHoldsUntilReset) {
  // Server 0 matches both connections, and a count of 0 means no limit, so all six requests get
  // code 9.
  ASSERT_EQ(kvr::impl::KVRTestInjectCode(0, 14, 9, 0), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pkiRequest(kConnection, 14, version(0), 512).code, 9);
    EXPECT_EQ(pkiRequest(kOtherConnection, 14, version(0), 512).code, 9);
  }
  ASSERT_EQ(kvr::impl::KVRTestResetControls(), 0);
  EXPECT_EQ(pkiRequest(kConnection, 14, version(0), 512).code, 0);
}

TEST_F(ControlsTest, PingFailsOnceThenAnswers) {
  ASSERT_EQ(kvr::impl::KVRTestInjectCode(kServerId, KVR_TEST_VERB_PING, KVR_ERR_REQUEST_FAILED, 1), 0);
  // The one injected failure goes to the first ping whatever its option; the second ping is
  // answered normally.
  EXPECT_EQ(pingRc(kConnection, 1), KVR_ERR_REQUEST_FAILED);
  EXPECT_EQ(pingRc(kConnection, 0), 0);
}

TEST_F(ControlsTest, TruncatedReplies) {
  // Truncation shortens the reply but leaves the code at 0, so the client sees a success with only
  // five bytes.
  ASSERT_EQ(kvr::impl::KVRTestInjectTruncatedReply(kServerId, 14, 5, 1), 0);
  Exchange x = pkiRequest(kConnection, 14, version(0), 512);
  EXPECT_EQ(x.code, 0);
  EXPECT_EQ(x.reply, (std::vector<uint8_t>{0, 0, 0, 0, 0}));

  ASSERT_EQ(kvr::impl::KVRTestInjectTruncatedReply(kServerId, KVR_TEST_VERB_PING, 6, 1), 0);
  std::vector<uint8_t> reply;
  EXPECT_EQ(pingRc(kConnection, 0, &reply), 0);
  // The six bytes are the word 0x9EF and the first two bytes of what follows it. The next ping has
  // its full 56 bytes again, because the count was 1.
  EXPECT_EQ(reply, (std::vector<uint8_t>{0xEF, 9, 0, 0, 0, 0}));
  EXPECT_EQ(pingRc(kConnection, 0, &reply), 0);
  EXPECT_EQ(reply.size(), 56u);
}

TEST_F(ControlsTest, VersionCap) {
  ASSERT_EQ(kvr::impl::KVRTestCapVersion(kServerId, 77, 2), 0);
  // The cap is checked before the verb is looked up: a capped request is unsupported,
  // an accepted one reaches the (missing) verb.
  EXPECT_EQ(pkiRequest(kConnection, 77, version(3), 64).code, VRIQ_ERR_UNSUPPORTED);
  // A cap of 0 is a real limit and not a way to switch the cap off: version 0 still passes.
  ASSERT_EQ(kvr::impl::KVRTestCapVersion(kServerId, 14, 0), 0);
  EXPECT_EQ(pkiRequest(kConnection, 14, version(0), 512).code, 0);
  // An injected code of 0 is a valid injection. It makes verb 77 succeed although it has no
  // handler, and the count of 0 keeps it in force for both requests below.
  ASSERT_EQ(kvr::impl::KVRTestInjectCode(kServerId, 77, 0, 0), 0);
  EXPECT_EQ(pkiRequest(kConnection, 77, version(2), 64).code, 0);
  EXPECT_EQ(pkiRequest(kConnection, 77, version(3), 64).code, 0) << "injection comes first";
  ASSERT_EQ(kvr::impl::KVRTestResetControls(), 0);
  ASSERT_EQ(kvr::impl::KVRTestCapVersion(0, 14, 0), 0);
  ASSERT_EQ(kvr::impl::KVRTestCapVersion(0, 14, 0xFFFFFFFFu), 0);
  EXPECT_EQ(pkiRequest(kConnection, 14, version(1), 512).code, VRIQ_ERR_UNSUPPORTED)
      << "the verb itself refuses version 1";
}

TEST_F(ControlsTest, RecordedRequestsReadBack) {
  // Verb 14 is recorded for every server, the ping for one server only, so the two calls marked
  // below must leave no record.
  ASSERT_EQ(kvr::impl::KVRTestRecordRequests(0, 14, 1), 0);
  ASSERT_EQ(kvr::impl::KVRTestRecordRequests(kServerId, KVR_TEST_VERB_PING, 1), 0);
  // 1,500 bytes do not fit in one packet, so the comparison further down also shows that the
  // record holds the reassembled payload without packet headers.
  std::vector<uint8_t> big(1500);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 3);
  pkiRequest(kConnection, 14, version(0), 512);
  pkiRequest(kOtherConnection, 14, big, 512);
  pkiRequest(kConnection, 15, version(0), 512);  // not recorded
  pingRc(kConnection, 1);
  pingRc(kOtherConnection, 1);  // not recorded

  uint32_t count = 0;
  // Server 0 counts the records of all servers together, here 2; a specific server id counts only
  // its own.
  ASSERT_EQ(kvr::impl::KVRTestRecordedRequestCount(0, 14, &count), 0);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(kvr::impl::KVRTestRecordedRequestCount(kServerId + 1, 14, &count), 0);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(kvr::impl::KVRTestRecordedRequestCount(0, 15, &count), 0);
  EXPECT_EQ(count, 0u);

  std::vector<uint8_t> buffer(2000);
  uint32_t length = 0;
  // Indexes start at 0 and follow the order of arrival, so index 1 is the big request from the
  // other connection.
  ASSERT_EQ(kvr::impl::KVRTestRecordedRequest(0, 14, 1, 2000, buffer.data(), &length), 0);
  buffer.resize(length);
  EXPECT_EQ(buffer, big);
  // When the buffer is too small the call still reports the full length, so a caller can learn the
  // size and ask again.
  EXPECT_EQ(kvr::impl::KVRTestRecordedRequest(0, 14, 1, 10, buffer.data(), &length), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 1500u);
  // Two requests are recorded, so index 2 is the first one past the end.
  EXPECT_EQ(kvr::impl::KVRTestRecordedRequest(0, 14, 2, 2000, buffer.data(), &length), VRIQ_ERR_BAD_PARAMETER);

  uint8_t pingBytes[9];
  ASSERT_EQ(kvr::impl::KVRTestRecordedRequest(kServerId, KVR_TEST_VERB_PING, 0, 9, pingBytes, &length), 0);
  // A ping is recorded as the whole 9-byte request, with the option 1 in its second byte.
  EXPECT_EQ(std::vector<uint8_t>(pingBytes, pingBytes + 9),
            (std::vector<uint8_t>{1, 1, 0, 0, 0, 0xEF, 9, 0, 0}));

  // The reset drops the recorded requests as well as the injections and caps.
  ASSERT_EQ(kvr::impl::KVRTestResetControls(), 0);
  ASSERT_EQ(kvr::impl::KVRTestRecordedRequestCount(0, 14, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(ControlsTest, BadArguments) {
  KVR_PkiConfig c{};
  EXPECT_EQ(kvr::impl::KVRTestSetPkiConfig(0, &c), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(kvr::impl::KVRTestGetPkiConfig(kServerId, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(kvr::impl::KVRTestRecordedRequestCount(0, 14, nullptr), VRIQ_ERR_BAD_PARAMETER);
  uint32_t length;
  EXPECT_EQ(kvr::impl::KVRTestRecordedRequest(0, 14, 0, 4, nullptr, &length), VRIQ_ERR_BAD_PARAMETER);
}
