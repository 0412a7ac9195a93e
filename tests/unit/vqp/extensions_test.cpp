// VQP extensions: lookup by name and version, requests by id, connection close.

#include <gtest/gtest.h>

#include <cstring>

#include "vqp/extensions.h"
#include "vqp_fixture.h"
#include "vriq/vriq_codes.h"


namespace {

// Connections reported to onClose, in order. The callback is a plain function, so the list is at
// file level and SetUp clears it.
std::vector<uint32_t> closed;

// Refuses an empty request with code 21, otherwise answers six bytes and the request. Connection
// and server are cut to one byte each, so the tests need numbers below 256 for them.
int32_t answer(const kvr::vqp::ExtensionCall& call, std::vector<uint8_t>& reply) {
  if (call.requestSize == 0) return 21;
  // Status 0, the connection, the server, then the request back.
  reply = {0, 0, 0, 0, uint8_t(call.connection), uint8_t(call.server.entryId)};
  reply.insert(reply.end(), call.request, call.request + call.requestSize);
  return 0;
}

void onClose(uint32_t connection) { closed.push_back(connection); }

}  // namespace

// Registers Test_Echo 1.2.3 for each test. TearDown must remove it, because a second registration
// under the same name is refused and the next SetUp would fail.
class ExtensionsTest : public VqpTest {
 protected:
  void SetUp() override {
    VqpTest::SetUp();
    closed.clear();
    kvr::vqp::ExtensionDefinition d{"Test_Echo", {1, 2, 3}, &answer, &onClose};
    ASSERT_EQ(kvr::vqp::registerExtension(d, id_), 0);
  }
  void TearDown() override {
    kvr::vqp::unregisterExtension(id_);
    VqpTest::TearDown();
  }
  uint32_t id_ = 0;
};

TEST_F(ExtensionsTest, LookupGivesIdAndInfo) {
  uint32_t id = 0;
  uint8_t need[3] = {1, 0, 0};
  KVR_VQPExtensionInfo info;
  // The fill makes sure that a field the lookup leaves unwritten does not pass by chance,
  // including the terminator of the name.
  std::memset(&info, 0xCC, sizeof info);
  ASSERT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, "Test_Echo", &id, need, &info), 0);
  EXPECT_EQ(id, id_);
  EXPECT_EQ(info.extensionId, id_);
  EXPECT_EQ(info.version[0], 1);
  EXPECT_EQ(info.version[1], 2);
  EXPECT_EQ(info.version[2], 3);
  EXPECT_STREQ(info.name, "Test_Echo");
  EXPECT_EQ(need[0], 1) << "the version asked for is not written";
  // Without a version any registered version will do, and the info is optional.
  EXPECT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, "Test_Echo", &id, nullptr, nullptr), 0);
}

TEST_F(ExtensionsTest, VersionsServed) {
  struct Case {
    uint8_t need[3];
    int32_t rc;
  };
  // The first number must be equal, and the other two, compared in order, must not be above the
  // registered 2.3. So 1.1.9 is served because 1 is below 2 and the 9 no longer counts, while
  // 0.9.9 is refused although it is lower.
  const Case cases[] = {
      {{1, 2, 3}, 0}, {{1, 2, 0}, 0}, {{1, 1, 9}, 0}, {{1, 2, 4}, VRIQ_ERR_UNSUPPORTED},
      {{1, 3, 0}, VRIQ_ERR_UNSUPPORTED}, {{0, 9, 9}, VRIQ_ERR_UNSUPPORTED}, {{2, 0, 0}, VRIQ_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    uint8_t need[3] = {c.need[0], c.need[1], c.need[2]};
    EXPECT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, "Test_Echo", &id, need, nullptr), c.rc)
        << int(need[0]) << "." << int(need[1]) << "." << int(need[2]);
  }
}

TEST_F(ExtensionsTest, LookupRefusals) {
  uint32_t id = 0;
  // The lookup is case-sensitive.
  EXPECT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, "test_echo", &id, nullptr, nullptr), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, "Talvor_PRXDFM", &id, nullptr, nullptr), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, nullptr, &id, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, "Test_Echo", nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(kvr::impl::ZQCVQPXGetInfoByName(42, "Test_Echo", &id, nullptr, nullptr), fake_engine::kNotConnected);
}

TEST_F(ExtensionsTest, RequestReachesTheHandlerWithItsConnection) {
  uint8_t request[3] = {7, 8, 9};
  uint8_t reply[16];
  // The length is the room in the reply buffer on the way in and the size of the reply on the way
  // out.
  uint32_t length = sizeof reply;
  ASSERT_EQ(kvr::impl::ZQCVQPXRequest(kConnection, id_, 3, request, &length, reply), 0);
  // Four status bytes, one for the connection, one for the server and the three request bytes make
  // 9.
  ASSERT_EQ(length, 9u);
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 9),
            (std::vector<uint8_t>{0, 0, 0, 0, kConnection, kServerId, 7, 8, 9}));

  // One byte less than the reply needs. The refusal sets the length to 0, which is why the room is
  // set again before the later calls.
  length = 8;
  EXPECT_EQ(kvr::impl::ZQCVQPXRequest(kConnection, id_, 3, request, &length, reply), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 0u);
  length = sizeof reply;
  // The handler's own code, 21, becomes the result of the call.
  EXPECT_EQ(kvr::impl::ZQCVQPXRequest(kConnection, id_, 0, nullptr, &length, reply), 21);
  length = sizeof reply;
  EXPECT_EQ(kvr::impl::ZQCVQPXRequest(kConnection, id_ + 1000, 3, request, &length, reply), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(kvr::impl::ZQCVQPXRequest(kConnection, id_, 3, request, nullptr, reply), VRIQ_ERR_BAD_PARAMETER);
  length = sizeof reply;
  EXPECT_EQ(kvr::impl::ZQCVQPXRequest(43, id_, 3, request, &length, reply), fake_engine::kNotConnected);
}

TEST_F(ExtensionsTest, RegistrationRules) {
  uint32_t id = 0;
  // The name alone decides: another version of a registered name is still a duplicate.
  kvr::vqp::ExtensionDefinition same{"Test_Echo", {1, 0, 0}, &answer, nullptr};
  EXPECT_EQ(kvr::vqp::registerExtension(same, id), KVR_ERR_ENTRY_PRESENT);
  // 23 characters are the longest name accepted, and it must come back from the lookup uncut. The
  // name of 24 characters below is refused and not shortened.
  kvr::vqp::ExtensionDefinition longName{"A_name_of_twenty_four_c", {1, 0, 0}, &answer, nullptr};
  EXPECT_EQ(std::strlen(longName.name), 23u);
  ASSERT_EQ(kvr::vqp::registerExtension(longName, id), 0);
  KVR_VQPExtensionInfo info;
  uint32_t found = 0;
  ASSERT_EQ(kvr::impl::ZQCVQPXGetInfoByName(kConnection, longName.name, &found, nullptr, &info), 0);
  EXPECT_EQ(found, id);
  EXPECT_STREQ(info.name, longName.name);
  EXPECT_EQ(kvr::vqp::unregisterExtension(id), 0);
  // The id is gone after the first removal, so a second one reports it as not found.
  EXPECT_EQ(kvr::vqp::unregisterExtension(id), KVR_ERR_ENTRY_NOT_FOUND);
  kvr::vqp::ExtensionDefinition tooLong{"A_name_of_twenty_four_ch", {1, 0, 0}, &answer, nullptr};
  EXPECT_EQ(kvr::vqp::registerExtension(tooLong, id), VRIQ_ERR_BAD_PARAMETER);
  kvr::vqp::ExtensionDefinition empty{"", {1, 0, 0}, &answer, nullptr};
  EXPECT_EQ(kvr::vqp::registerExtension(empty, id), VRIQ_ERR_BAD_PARAMETER);
}

TEST_F(ExtensionsTest, ClosingAConnectionTellsTheExtensions) {
  fake_engine::closeConnection(kConnection);
  // The whole list is compared, so the extension must be told exactly once.
  EXPECT_EQ(closed, std::vector<uint32_t>{kConnection});
}
