// The server information request: what each mask brings, from the stored configuration.

#include <gtest/gtest.h>

#include "test_client.h"
#include "vqp/pki_config.h"
#include "vqp_fixture.h"
#include "vriq/vriq_codes.h"

using namespace vqp_test;

namespace {

struct Ping {
  int32_t rc;
  std::vector<uint8_t> reply;
};

// Builds the 9-byte request: the byte 1, then option and mask as little-endian words. The length
// starts at 0 and the area is cut to it, so a call that reports no bytes gives an empty reply.
Ping ping(uint32_t connection, uint32_t option, uint32_t mask) {
  std::vector<uint8_t> request{1};
  put32(request, option);
  put32(request, mask);
  std::vector<uint8_t> area(512);
  uint32_t length = 0;
  Ping p;
  p.rc = kvr::impl::ZQCVQPRequest(connection, 93, 9, request.data(), 512, &length, area.data());
  area.resize(length);
  p.reply = area;
  return p;
}

// Up to three trailing bytes that fill no word are dropped, so a test that cares about the exact
// size must compare it separately.
std::vector<uint32_t> words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> w;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) w.push_back(get32(bytes, at));
  return w;
}

}  // namespace

class PingTest : public VqpTest {};

// The expected list has 14 words, so the reply is 56 bytes. The size is checked apart from the
// words because words() would hide a stray tail.
TEST_F(PingTest, FullInformationWithTheDefaults) {
  Ping p = ping(kConnection, 1, 0x9EF);
  ASSERT_EQ(p.rc, 0);
  const std::vector<uint32_t> expected = {
      0x9EF,                  // mask answered
      0x20000,                // version
      1, 4096,                // RSA, its key-encryption size
      0x3C, 4096,             // signing algorithms, RSA signing size
      0,                      // no CA here
      0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF,
      4096,                   // RSA data-encryption size
  };
  EXPECT_EQ(p.reply.size(), expected.size() * 4);
  EXPECT_EQ(words(p.reply), expected);
}

// The answered mask is itself a field, chosen by bit 0. Mask 2 leaves it out, so the version is
// the only word, under either option.
TEST_F(PingTest, VersionOnly) {
  for (uint32_t option : {0u, 1u}) {
    Ping p = ping(kConnection, option, 2);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(words(p.reply), std::vector<uint32_t>{0x20000});
  }
}

TEST_F(PingTest, StoredConfigurationIsReported) {
  KVR_PkiConfig c = kvr::vqp::defaultPkiConfig();
  c.version = 0x10005;
  // Bits 1 and 3 decide which entries of all three size arrays are reported, lowest index first.
  // The signing sizes follow these bits too, not signingAlgorithms: that is 0x8 here, yet both
  // 2048 and 3072 are expected.
  c.keyGenerationAlgorithms = 0b1010;
  c.signingAlgorithms = 0x8;
  c.caState = 2;
  c.validFrom[0] = 11, c.validTo[0] = 12;
  c.validFrom[1] = 21, c.validTo[1] = 22;
  c.validFrom[2] = 31, c.validTo[2] = 32;
  c.maxKeyEncryptKeySize[1] = 1024, c.maxKeyEncryptKeySize[3] = 0x12340800;
  c.maxSigningKeySize[1] = 2048, c.maxSigningKeySize[3] = 3072;
  c.maxDataEncryptKeySize[0] = 7;  // bit 0 is not offered: not reported
  c.maxDataEncryptKeySize[1] = 128, c.maxDataEncryptKeySize[3] = 256;
  ASSERT_EQ(kvr::impl::KVRTestSetPkiConfig(kServerId, &c), 0);

  Ping p = ping(kConnection, 0, 0x9EF);
  ASSERT_EQ(p.rc, 0);
  const std::vector<uint32_t> expected = {
      0x9EF, 0x10005, 0b1010, 1024, 0x12340800, 0x8, 2048, 3072, 2,
      11, 12, 21, 22, 31, 32, 128, 256};
  EXPECT_EQ(words(p.reply), expected);

  // Another server keeps the defaults; NULL brings this one back to them.
  KVR_PkiConfig other;
  // No configuration was stored for this server id, so reading it must give the default version.
  ASSERT_EQ(kvr::impl::KVRTestGetPkiConfig(kServerId + 1, &other), 0);
  EXPECT_EQ(other.version, 0x20000u);
  ASSERT_EQ(kvr::impl::KVRTestSetPkiConfig(kServerId, nullptr), 0);
  EXPECT_EQ(words(ping(kConnection, 0, 2).reply), std::vector<uint32_t>{0x20000});
}

TEST_F(PingTest, ConfigurationLivesInTheStore) {
  KVR_PkiConfig c = kvr::vqp::defaultPkiConfig();
  c.version = 0x30001;
  ASSERT_EQ(kvr::impl::KVRTestSetPkiConfig(kServerId, &c), 0);
  // Reads the table directly instead of through the getter, which shows that the setter wrote a
  // row. The 100 in the query has to match kServerId.
  kvr::StoreLease lease = kvr::leaseStore();
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(lease.db, "SELECT version FROM vqp_pki_config WHERE server_id = 100",
                               -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(s, 0), 0x30001);
  sqlite3_finalize(s);
}

TEST_F(PingTest, MaskSelectsFieldsInTheirOrder) {
  // CA state and the third validity pair only; unknown bits are not answered.
  Ping p = ping(kConnection, 0, 0x020 | 0x100 | 0x1000 | 0x001);
  ASSERT_EQ(p.rc, 0);
  // The mask asked is 0x1121. Without the unknown 0x1000 it is answered as 0x121, followed by the
  // CA state 0 and the pair 0, 0xFFFFFFFF. A mask of 0 brings no bytes at all, not even a mask
  // word.
  EXPECT_EQ(words(p.reply), (std::vector<uint32_t>{0x121, 0, 0, 0xFFFFFFFF}));
  EXPECT_TRUE(ping(kConnection, 0, 0).reply.empty());
}

TEST_F(PingTest, ReplyLargerThanTheReceiveAreaIsRefused) {
  uint8_t request[9] = {1, 0, 0, 0, 0, 0xEF, 9, 0, 0};
  uint8_t area[8];
  // Starts nonzero so that the check below proves the refused call set it to 0. The full answer
  // needs 56 bytes and the area holds 8.
  uint32_t length = 5;
  EXPECT_EQ(kvr::impl::ZQCVQPRequest(kConnection, 93, 9, request, 8, &length, area),
            VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 0u);
}

TEST_F(PingTest, UnboundConnection) {
  EXPECT_EQ(ping(55, 0, 2).rc, fake_engine::kNotConnected);
}
