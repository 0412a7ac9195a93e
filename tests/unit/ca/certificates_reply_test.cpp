// The Get Certificates reply reader over replies laid out by hand.

#include <gtest/gtest.h>

#include "ca/retrieval/certificates_reply.h"
#include "test_support/le_bytes.h"
#include "vriq/vriq_codes.h"

namespace {

// A reply opens with four u32 words: version, count, root index and leading length. The count
// includes the leading certificate even when its length is 0, so count - 1 chain entries must
// follow: a count of 3 with one entry is refused, and a count of 1 needs none.
TEST(CertificatesReply, FieldsChainAndFaults) {
  // Neither length is a multiple of four, so a needs 3 bytes of padding and b needs 2 wherever
  // something follows them.
  const std::vector<uint8_t> a = {0x30, 0x03, 0x02, 0x01, 0x05};       // 5 bytes
  const std::vector<uint8_t> b = {0x30, 0x04, 0x02, 0x02, 0x01, 0x00};  // 6 bytes
  struct Case {
    const char* name;
    LeBytes reply;
    int32_t rc;
    // The chain length runs from the first entry's length word to the last entry's final byte,
    // without padding after it: 12 + 9 = 21 in the first case.
    uint32_t count, root, leading, chainOffset, chainLength;
  } cases[] = {
      // 16 + 5 + 3 pad = 24; entries at 24: 4 + 6 = 10, then pad to 12 from 24, 4 + 5.
      {"leading and two chain entries", LeBytes().u32(0).u32(3).u32(2).u32(5).raw(a).zeros(3).u32(6).raw(b).zeros(2).u32(5).raw(a),
       0, 3, 2, 5, 24, 21},
      {"count 1, no leading", LeBytes().u32(0).u32(1).u32(0).u32(0), 0, 1, 0, 0, 0, 0},
      {"count 0", LeBytes().u32(0).u32(0).u32(0).u32(5).raw(a), 0, 0, 0, 5, 0, 0},
      {"one chain entry of length 0", LeBytes().u32(0).u32(2).u32(1).u32(0).u32(0), 0, 2, 1, 0, 16, 4},
      {"version 1", LeBytes().u32(1).u32(1).u32(0).u32(0), VRIQ_ERR_VERSION_MISMATCH, 0, 0, 0, 0, 0},
      {"short header", LeBytes().u32(0).u32(1).u32(0), VRIQ_ERR_BAD_PARAMETER, 0, 0, 0, 0, 0},
      {"leading past the end", LeBytes().u32(0).u32(1).u32(0).u32(6).raw(a), VRIQ_ERR_BAD_PARAMETER, 0, 0, 0, 0, 0},
      {"chain entry past the end", LeBytes().u32(0).u32(2).u32(0).u32(0).u32(7).raw(b), VRIQ_ERR_BAD_PARAMETER, 0, 0,
       0, 0, 0},
      {"fewer entries than counted", LeBytes().u32(0).u32(3).u32(0).u32(0).u32(5).raw(a), VRIQ_ERR_BAD_PARAMETER, 0, 0,
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t>& r = c.reply.get();
    vriq::ca::CertificatesReply out;
    ASSERT_EQ(vriq::ca::readCertificatesReply(r.data(), uint32_t(r.size()), out), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(out.count, c.count);
    EXPECT_EQ(out.rootIndex, c.root);
    EXPECT_EQ(out.leadingLength, c.leading);
    // The result points into the reply buffer instead of holding a copy, so the buffer must
    // outlive it.
    EXPECT_EQ(out.leading, c.leading ? r.data() + 16 : nullptr);
    EXPECT_EQ(out.chainLength, c.chainLength);
    if (c.chainLength) { EXPECT_EQ(out.chain, r.data() + c.chainOffset); }
  }
}

}  // namespace
