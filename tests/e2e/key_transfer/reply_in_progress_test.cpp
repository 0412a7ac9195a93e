// A PKI reply handed out packet by packet went on with the rights of whoever asked for it: a
// change of identity on its connection ends it, as it ends directory reads and streams.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "crypto/prxdfm/prxdfm.h"
#include "key_transfer_fixture.h"
#include "kvr/zqc.h"
#include "test_support/le_bytes.h"
#include "vriq/vriq_codes.h"

namespace key_transfer_e2e {
namespace {

using vriqtest::kSrv1;

constexpr char16_t kCaDn[] = u"CN=TreeCA.CN=Security";
constexpr uint32_t kReadKey = 9;
constexpr uint32_t kReadKeyReplyRoom = 16432;
constexpr uint32_t kLastHandle = 0xFFFFFFFFu;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// One function-93 packet out, the reply packet back (empty on a transport failure).
int32_t send(uint32_t connection, const std::vector<uint8_t>& packet, std::vector<uint8_t>& reply) {
  std::vector<uint8_t> area(522);
  KVR_Fragment out{const_cast<uint8_t*>(packet.data()), uint32_t(packet.size())};
  KVR_Fragment in{area.data(), uint32_t(area.size())};
  uint32_t length = 0;
  const int32_t rc = ZQCVQPRequestEx(connection, 93, 1, &out, 1, &in, &length);
  area.resize(rc == 0 ? length : 0);
  reply.swap(area);
  return rc;
}

// The first packet of Read Key of the CA key: header {2, last handle, room, message size,
// three zero words, verb, reply room}, then the request.
std::vector<uint8_t> firstReadKeyPacket() {
  LeBytes request;
  request.u32(0x102).u32(uint32_t(2 * (std::u16string(kCaDn).size() + 1)));
  for (char16_t u : std::u16string(kCaDn)) request.u16(u);
  request.u16(0).pad4().u32(1).u32(8);
  LeBytes packet;
  packet.raw({2}).u32(kLastHandle).u32(514).u32(20 + uint32_t(request.get().size())).u32(0).u32(0).u32(0);
  packet.u32(kReadKey).u32(kReadKeyReplyRoom).raw(request.get());
  return packet.get();
}

class ReplyInProgressTest : public KeyTransferTest {};

TEST_F(ReplyInProgressTest, AChangeOfIdentityEndsTheRestOfAReply) {
  ASSERT_EQ(ensureCA(), kCaDn);
  const std::u16string plain = newUser("plain");
  const char* keyFile = std::getenv("KVR_SERVER_KEY_FILE");
  const std::string savedKeyFile = keyFile != nullptr ? keyFile : "";
  setenv("KVR_SERVER_KEY_FILE", vriqtest::Directory::instance().serverKeyFile().c_str(), 1);
  struct Case {
    const char* name;
    std::function<int32_t(KVR_CONTEXT)> between;  // on the reply's connection, after its first packet
    bool restArrives;
  };
  const Case cases[] = {
      {"nothing in between", [](KVR_CONTEXT) { return 0; }, true},
      {"logout", [](KVR_CONTEXT c) { return ZQCLogout(c); }, false},
      {"login as an unprivileged user",
       [&](KVR_CONTEXT c) {
         int32_t rc = ZQCResolveName(c, 0x44, plain.c_str());
         if (rc == 0) rc = ZQCLogin(c, vriqtest::kUserPassword);
         return rc;
       },
       false},
      {"login as the server", [](KVR_CONTEXT c) { return ZQSLoginAsServer(c); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(v_->OpenCaConn(kSrv1), 0);
    const auto connection = uint32_t(v_->mCaConn);
    ASSERT_EQ(PRXDFM_InitSessionKey(connection), 0);
    std::vector<uint8_t> reply;
    ASSERT_EQ(send(connection, firstReadKeyPacket(), reply), 0);
    ASSERT_GE(reply.size(), 12u);
    ASSERT_EQ(le32(reply, 0) + 4, reply.size());
    EXPECT_EQ(le32(reply, 8), 0u);  // the service's status: served
    const uint32_t handle = le32(reply, 4);
    ASSERT_NE(handle, kLastHandle);  // a wrapped key takes more than one packet

    ASSERT_EQ(c.between(static_cast<KVR_CONTEXT>(connection)), 0);
    LeBytes next;
    next.raw({2}).u32(handle);
    const int32_t rc = send(connection, next.get(), reply);
    if (c.restArrives) {
      EXPECT_EQ(rc, 0);
      EXPECT_GT(reply.size(), 8u);
    } else {
      EXPECT_TRUE(rc != 0 || reply.size() <= 8) << rc << " " << reply.size();
    }
    (void)PRXDFM_FinishSessionKey(connection);
    v_->CloseCaConn();
  }
  if (savedKeyFile.empty()) unsetenv("KVR_SERVER_KEY_FILE");
  else setenv("KVR_SERVER_KEY_FILE", savedKeyFile.c_str(), 1);
}

}  // namespace
}  // namespace key_transfer_e2e
