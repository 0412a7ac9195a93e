#include <gtest/gtest.h>

#include <vector>

#include "directory_harness.h"
#include "fake_pki.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCVQPRequest;

// What a server reports, and its server information reply for mask 0x9EF.
struct ServerInfo {
  uint32_t mask = 0x9EF;
  uint32_t version = 0x20000;
  // Bits 1 and 3 are set, and each of the three size lists holds one entry per set bit, lowest bit
  // first. The reply carries no list lengths, so a change in the number of bits needs the same
  // change in kek, sign and data, or the fields after them shift.
  uint32_t keyGeneration = 0b1010;
  std::vector<uint32_t> kek = {0x10800, 4096};  // the high half is not part of the size
  uint32_t signing = 0x1C;
  std::vector<uint32_t> sign = {1024, 3072};
  uint32_t caState = 0;
  // Pair n runs from 100n+1 to 100n+2, so a value found in the context tells which pair it came
  // from.
  uint32_t from[3] = {101, 201, 301};
  uint32_t to[3] = {102, 202, 302};
  std::vector<uint32_t> data = {128, 256};

  // The order of the writes is the wire layout, each field a little-endian 32-bit word. The
  // defaults give 17 words, 68 bytes.
  std::vector<uint8_t> reply() const {
    LittleEndian w;
    w.u32(mask).u32(version).u32(keyGeneration);
    for (uint32_t s : kek) w.u32(s);
    w.u32(signing);
    for (uint32_t s : sign) w.u32(s);
    w.u32(caState);
    for (int i = 0; i < 3; ++i) w.u32(from[i]).u32(to[i]);
    for (uint32_t s : data) w.u32(s);
    return w.bytes;
  }
};

// Flattens a linked list in node order, so that one comparison checks both values and length; a
// null list gives an empty vector.
std::vector<uint32_t> sizes(const keySizeStruct* n) {
  std::vector<uint32_t> out;
  for (; n != nullptr; n = n->next) out.push_back(n->maxKeySize);
  return out;
}

class ServerInfoTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    FakePki::reset();
    // Installed before the context exists and removed in TearDown after it is gone, so the fake
    // covers the context's whole life.
    ping_ = std::make_unique<SlotOverride>(kList_ZQCVQPRequest, reinterpret_cast<void*>(&FakePki::ping));
    v_ = adminContext();
  }
  void TearDown() override {
    v_.reset();
    ping_.reset();
    DirectoryTest::TearDown();
  }
  void answer(const ServerInfo& info) { FakePki::answers.push_back({0, info.reply()}); }
  std::unique_ptr<SlotOverride> ping_;
  std::unique_ptr<VRIQ> v_;
};

TEST_F(ServerInfoTest, ReplyFieldsGoToTheContext) {
  ServerInfo info;
  info.caState = 1;
  answer(info);
  uint32_t version = 0;
  ASSERT_EQ(v_->GetServerInfo(kSrv1, 3, &version), 0);
  EXPECT_EQ(version, 0x20000u);
  EXPECT_EQ(v_->KeyGenerationAlgorithms(), 0b1010u);
  EXPECT_EQ(v_->SigningAlgorithms(), 0x1Cu);
  EXPECT_EQ(v_->CAOperational(), 1u);
  EXPECT_EQ(sizes(v_->mMaxKeyEncryptKeySizes), (std::vector<uint32_t>{0x0800, 4096}));
  EXPECT_EQ(sizes(v_->mMaxSigningKeySizes), (std::vector<uint32_t>{1024, 3072}));
  EXPECT_EQ(sizes(v_->mMaxDataEncryptKeySizes), (std::vector<uint32_t>{128, 256}));
  // ServerInfo has no field for these two, so they are expected to stay zero.
  EXPECT_EQ(v_->PathLength(), 0u);
  EXPECT_EQ(v_->WrappingStrength(), 0u);
  // The request: subfunction 1, ping option 1, mask 0x9EF, over the CA connection, closed after.
  ASSERT_EQ(FakePki::requests.size(), 1u);
  // One byte for the subfunction, then two little-endian words for the ping option and the mask,
  // so 0x9EF shows as EF 09 00 00.
  EXPECT_EQ(FakePki::requests[0], (std::vector<uint8_t>{1, 1, 0, 0, 0, 0xEF, 0x09, 0, 0}));
  EXPECT_EQ(v_->mCaConn, -1);
}

TEST_F(ServerInfoTest, ValidityPairsByTypeAndCaState) {
  struct Case {
    uint32_t type;
    uint32_t caState;
    int pair;  // 1-based pair that ends up in the context
  } cases[] = {
      {1, 0, 1}, {1, 2, 1}, {1, 7, 1},  // type 1 takes pair 1 only
      {2, 0, 2}, {2, 1, 2}, {2, 4, 2},  // type 2 takes pair 2 ...
      {2, 2, 3}, {2, 6, 3},             // ... then pair 3 with the CA state bit of value 2
      {3, 0, 1},                        // type 3 takes pair 1 ...
      {3, 1, 2}, {3, 4, 2},             // ... pair 2 with any CA state ...
      {3, 2, 3}, {3, 3, 3},             // ... and pair 3 with the bit of value 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " CA state " << c.caState);
    ServerInfo info;
    // The highest of the three minimum versions, so every type in the table gets past the version
    // check.
    info.version = 0x10005;
    info.caState = c.caState;
    answer(info);
    ASSERT_EQ(v_->GetServerInfo(kSrv1, c.type), 0);
    // For type 2 with CA state 6 (binary 110, the bit of value 2 is set) pair 3 is expected, so
    // 301 here and 302 below.
    EXPECT_EQ(v_->MaxValidFromTime(), 100u * c.pair + 1);
    EXPECT_EQ(v_->MaxValidToTime(), 100u * c.pair + 2);
  }
}

TEST_F(ServerInfoTest, MinimumVersionsByType) {
  struct Case {
    uint32_t type;
    uint32_t version;
    int32_t rc;
  } cases[] = {
      {1, 0xFFFF, VRIQ_ERR_VERSION_MISMATCH}, {1, 0x10000, 0},
      {2, 0x10004, VRIQ_ERR_VERSION_MISMATCH}, {2, 0x10005, 0},
      {3, 0x10004, VRIQ_ERR_VERSION_MISMATCH}, {3, 0x10005, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " version " << c.version);
    ServerInfo info;
    info.version = c.version;
    answer(info);
    uint32_t version = 0;
    EXPECT_EQ(v_->GetServerInfo(kSrv1, c.type, &version), c.rc);
    EXPECT_EQ(version, c.version);  // reported either way
    if (c.rc != 0) { EXPECT_EQ(v_->mMaxSigningKeySizes, nullptr); }
  }
}

TEST_F(ServerInfoTest, RequestFailedIsAskedAgainWithPingOptionZero) {
  // Answers are used up in the order they are queued: the first ping fails, the repeat gets the
  // good reply.
  FakePki::answers.push_back({KVR_ERR_REQUEST_FAILED, {}});
  answer(ServerInfo{});
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
  ASSERT_EQ(FakePki::requests.size(), 2u);
  EXPECT_EQ(FakePki::requests[0][1], 1);
  EXPECT_EQ(FakePki::requests[1][1], 0);
  // Byte 5 is the low byte of the mask; the repeat changes the ping option and still asks for the
  // same fields.
  EXPECT_EQ(FakePki::requests[1][5], 0xEF);

  // Other failures end it at once; a second -255 too.
  FakePki::reset();
  FakePki::answers.push_back({KVR_ERR_RETRY_625, {}});
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), KVR_ERR_RETRY_625);
  EXPECT_EQ(FakePki::requests.size(), 1u);
  // Clears the request log as well, so the count below covers this call alone.
  FakePki::reset();
  FakePki::answers.push_back({KVR_ERR_REQUEST_FAILED, {}});
  FakePki::answers.push_back({KVR_ERR_REQUEST_FAILED, {}});
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), KVR_ERR_REQUEST_FAILED);
  EXPECT_EQ(FakePki::requests.size(), 2u);
  EXPECT_EQ(v_->mCaConn, -1);
}

TEST_F(ServerInfoTest, AMaskWithoutEveryBitIsAnotherVersion) {
  for (uint32_t missing : {0x800u, 0x001u, 0x100u}) {
    SCOPED_TRACE(missing);
    ServerInfo info;
    // The fields themselves are all still written, so it is the mask word alone that gets the
    // reply refused, for example 0x1EF when 0x800 is missing.
    info.mask = 0x9EF & ~missing;
    answer(info);
    EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), VRIQ_ERR_VERSION_MISMATCH);
  }
  ServerInfo more;
  more.mask = 0xFFFF;  // extra bits do no harm
  answer(more);
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
}

TEST_F(ServerInfoTest, EveryShortReplyIsRefusedAndLeavesNoKeySizes) {
  const std::vector<uint8_t> whole = ServerInfo{}.reply();
  // A good read first, so that the lists hold something when the first short reply comes in.
  answer(ServerInfo{});
  ASSERT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
  // Tries every length from 0 to 67 of the 68 bytes, so the cuts fall inside words as well as
  // between them.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    FakePki::answers.push_back({0, std::vector<uint8_t>(whole.begin(), whole.begin() + cut)});
    EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(v_->mMaxKeyEncryptKeySizes, nullptr);
    EXPECT_EQ(v_->mMaxSigningKeySizes, nullptr);
    EXPECT_EQ(v_->mMaxDataEncryptKeySizes, nullptr);
    EXPECT_EQ(v_->mCaConn, -1);
  }
}

TEST_F(ServerInfoTest, Refusals) {
  uint32_t version = 7;
  EXPECT_EQ(v_->GetServerInfo(nullptr, 1, &version), VRIQ_ERR_BAD_PARAMETER);
  answer(ServerInfo{});
  ASSERT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
  for (uint32_t type : {0u, 4u}) {
    EXPECT_EQ(v_->GetServerInfo(kSrv1, type, &version), VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(v_->mMaxKeyEncryptKeySizes, nullptr);  // freed before the type is checked
  }
  // Neither the null name nor the bad types wrote to the caller's version.
  EXPECT_EQ(version, 7u);
  // The one request belongs to the good read above; the refused calls sent nothing.
  EXPECT_TRUE(FakePki::requests.size() == 1u);
  // A DN that is not a server: the CA connection cannot be opened.
  EXPECT_EQ(v_->GetServerInfo(kAdmin, 1), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(v_->mCaConn, -1);
}

TEST_F(ServerInfoTest, KeySizesByAlgorithmBit) {
  answer(ServerInfo{});  // key generation mask 0b1010
  ASSERT_EQ(v_->GetServerInfo(kSrv1, 1), 0);
  // The size is found by the position of the algorithm's bit among the set bits of the mask. In
  // 0b1010 the bit 0b0010 comes first and takes node 0 (1024 for signing), 0b1000 comes second and
  // takes node 1 (3072). A bit outside the mask is refused and the outputs still read 0.
  struct Case {
    uint32_t algorithm;
    int32_t rc;
    uint32_t kek, sign, data;
  } cases[] = {
      {0b0010, 0, 0x0800, 1024, 128},
      {0b1000, 0, 4096, 3072, 256},
      {0b1010, 0, 4096, 3072, 256},  // the highest bit decides
      {0b0100, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, 0, 0},
      {0b0001, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, 0, 0},
      {0, VRIQ_ERR_UNSUPPORTED_ALGORITHM, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.algorithm);
    uint32_t kek = 0, sign = 0, data = 0;
    EXPECT_EQ(v_->GetMaxKeyEncryptKeySize(c.algorithm, &kek), c.rc);
    EXPECT_EQ(v_->GetMaxSigningKeySize(c.algorithm, &sign), c.rc);
    EXPECT_EQ(v_->GetMaxDataEncryptKeySize(c.algorithm, &data), c.rc);
    EXPECT_EQ(kek, c.kek);
    EXPECT_EQ(sign, c.sign);
    EXPECT_EQ(data, c.data);
  }
  EXPECT_EQ(v_->GetMaxSigningKeySize(0b1000, nullptr), VRIQ_ERR_BAD_PARAMETER);

  // A list shorter than the mask gives -255.
  delete v_->mMaxSigningKeySizes->next;
  // Must follow the delete, or the lookup below and the next freeing of the list would reach the
  // deleted node.
  v_->mMaxSigningKeySizes->next = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(v_->GetMaxSigningKeySize(0b1000, &size), KVR_ERR_REQUEST_FAILED);
  // After a failed read the lists are empty.
  FakePki::answers.push_back({KVR_ERR_RETRY_625, {}});
  EXPECT_EQ(v_->GetServerInfo(kSrv1, 1), KVR_ERR_RETRY_625);
  // The same bit had a size before the failed read. The answer is now the one for an algorithm the
  // server lacks, not the -255 of a short list.
  EXPECT_EQ(v_->GetMaxSigningKeySize(0b0010, &size), VRIQ_ERR_UNSUPPORTED_ALGORITHM);
}

}  // namespace
}  // namespace vriqtest
