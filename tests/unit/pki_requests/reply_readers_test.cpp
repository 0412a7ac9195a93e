// Readers of the Sign Certificate and Create KeyPair replies: only what arrived is read,
// nothing is left over, and a half-read reply gives nothing.

#include <gtest/gtest.h>

#include <vector>

#include "core/pki_requests/key_pair_request.h"
#include "core/pki_requests/sign_certificate.h"
#include "test_support/le_bytes.h"
#include "vriq/vriq_codes.h"

namespace {

using Le = LeBytes;

TEST(SignCertificateReply, Cases) {
  const std::vector<uint8_t> der = {0x30, 0x03, 0x02, 0x01, 0x07};
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    int32_t code;
  } cases[] = {
      {"whole", Le().u32(1).u32(5).raw(der).get(), 0},
      {"another version", Le().u32(2).u32(5).raw(der).get(), VRIQ_ERR_VERSION_MISMATCH},
      {"version only", Le().u32(1).get(), VRIQ_ERR_BAD_PARAMETER},
      {"another version, too short", Le().u32(2).get(), VRIQ_ERR_BAD_PARAMETER},
      {"certificate cut", Le().u32(1).u32(6).raw(der).get(), VRIQ_ERR_BAD_PARAMETER},
      {"one byte left over", Le().u32(1).u32(4).raw(der).get(), VRIQ_ERR_BAD_PARAMETER},
      {"empty", {}, VRIQ_ERR_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exact(c.reply);  // exactly its size for the sanitizers
    const uint8_t* cert = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(vriq::pki::readSignCertificateReply(exact.data(), static_cast<uint32_t>(exact.size()), 1, &cert, &length),
              c.code);
    if (c.code == 0) {
      EXPECT_EQ(std::vector<uint8_t>(cert, cert + length), der);
    } else {
      EXPECT_EQ(cert, nullptr);
    }
  }
}

Le keyPairReply(uint32_t version, std::vector<uint8_t> a, std::vector<uint8_t> b,
                std::vector<std::vector<uint8_t>> list, std::u16string name) {
  Le r;
  r.u32(version).u32(static_cast<uint32_t>(a.size())).raw(a).pad4();
  r.u32(static_cast<uint32_t>(b.size())).raw(b).pad4();
  r.u32(static_cast<uint32_t>(list.size()));
  for (auto& e : list) r.u32(static_cast<uint32_t>(e.size())).raw(e).pad4();
  return r.str(name);
}

TEST(KeyPairReply, BlockAndName) {
  const std::vector<uint8_t> a = {1, 2, 3, 4, 5}, b = {9, 9, 9};
  std::vector<uint8_t> reply = keyPairReply(3, a, b, {{7}, {8, 8}}, u"CN=kmo - SRV").get();
  vriq::pki::KeyPairReply r;
  ASSERT_EQ(vriq::pki::readKeyPairReply(reply.data(), static_cast<uint32_t>(reply.size()), 3, r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.elementA, r.elementA + r.lengthA), a);
  EXPECT_EQ(r.lengthB, 3u);
  EXPECT_EQ(r.listCount, 2u);
  // From length A to the end of the list: 4+5+3, 4+3+1, 4, 4+1+3, 4+2+2.
  EXPECT_EQ(r.block, reply.data() + 4);
  EXPECT_EQ(r.blockLength, 12u + 8u + 4u + 8u + 8u);
  EXPECT_EQ(std::u16string(r.name), u"CN=kmo - SRV");
}

TEST(KeyPairReply, ShortAtEveryFieldAndLeftOverByte) {
  const std::vector<uint8_t> whole = keyPairReply(4, {1, 2, 3}, {}, {{5, 6, 7, 8}}, u"n").get();
  for (size_t keep = 0; keep < whole.size(); ++keep) {
    SCOPED_TRACE(keep);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
    vriq::pki::KeyPairReply r;
    EXPECT_EQ(vriq::pki::readKeyPairReply(cut.data(), static_cast<uint32_t>(cut.size()), 4, r),
              VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(r.elementA, nullptr);
  }
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  vriq::pki::KeyPairReply r;
  EXPECT_EQ(vriq::pki::readKeyPairReply(longer.data(), static_cast<uint32_t>(longer.size()), 4, r),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(vriq::pki::readKeyPairReply(whole.data(), static_cast<uint32_t>(whole.size()), 3, r),
            VRIQ_ERR_VERSION_MISMATCH);
}

// The user side reads up to the end of the key pair block only: a reply without the name,
// with it, or with a byte more gives the same block; one cut inside the block stays short.
TEST(KeyPairReply, NameLeftUnreadEndsAtTheBlock) {
  const std::vector<uint8_t> a = {1, 2, 3}, e = {5, 6, 7, 8};
  const std::vector<uint8_t> withName = keyPairReply(3, a, {}, {e}, u"n").get();
  const std::vector<uint8_t> blockOnly = Le().u32(3).u32(3).raw(a).pad4().u32(0).u32(1).u32(4).raw(e).get();
  std::vector<uint8_t> oneMore = withName;
  oneMore.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    int32_t read;     // the name read (server side)
    int32_t notRead;  // the name not read (user side)
  } cases[] = {
      {"with the name", withName, 0, 0},
      {"without the name", blockOnly, VRIQ_ERR_BAD_PARAMETER, 0},
      {"a byte after the name", oneMore, VRIQ_ERR_BAD_PARAMETER, 0},
      {"cut inside the list", std::vector<uint8_t>(blockOnly.begin(), blockOnly.end() - 1), VRIQ_ERR_BAD_PARAMETER,
       VRIQ_ERR_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exact(c.reply);
    vriq::pki::KeyPairReply r;
    EXPECT_EQ(vriq::pki::readKeyPairReply(exact.data(), uint32_t(exact.size()), 3, r), c.read);
    vriq::pki::KeyPairReply u;
    EXPECT_EQ(vriq::pki::readKeyPairReply(exact.data(), uint32_t(exact.size()), 3, u,
                                          vriq::pki::ReplyName::kNotRead),
              c.notRead);
    if (c.notRead != 0) continue;
    EXPECT_EQ(std::vector<uint8_t>(u.elementA, u.elementA + u.lengthA), a);
    EXPECT_EQ(u.block, exact.data() + 4);
    EXPECT_EQ(u.blockLength, 8u + 4u + 4u + 8u);
    EXPECT_EQ(u.name[0], 0);
  }
}

// A list count the reply cannot hold is a claim, read only as far as the bytes go.
TEST(KeyPairReply, HugeListCountIsShort) {
  std::vector<uint8_t> reply = Le().u32(3).u32(0).u32(0).u32(0xFFFFFFFF).get();
  vriq::pki::KeyPairReply r;
  EXPECT_EQ(vriq::pki::readKeyPairReply(reply.data(), static_cast<uint32_t>(reply.size()), 3, r),
            VRIQ_ERR_BAD_PARAMETER);
}

// The name that ends the reply is kept cut to the 255 units of its buffer.
TEST(KeyPairReply, LongReplyNameIsCut) {
  const std::u16string name(300, u'k');
  std::vector<uint8_t> reply = keyPairReply(3, {1}, {}, {}, name).get();
  vriq::pki::KeyPairReply r;
  ASSERT_EQ(vriq::pki::readKeyPairReply(reply.data(), static_cast<uint32_t>(reply.size()), 3, r), 0);
  EXPECT_EQ(std::u16string(r.name), name.substr(0, 255));
}

}  // namespace
