// The PKI service's readers of Read Key and Write Key: requests laid out by hand from the
// wire tables, and the shapes they refuse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/keys/key_transfer_requests.h"
#include "test_support/le_bytes.h"
#include "vriq/vriq_codes.h"

namespace {

using kvr::services::ReadKeyRequest;
using kvr::services::WriteKeyRequest;

LeBytes& sized(LeBytes& b, const std::u16string& s) {
  b.u32(uint32_t(2 * (s.size() + 1)));
  for (char16_t u : s) b.u16(u);
  return b.u16(0);
}

const std::vector<uint8_t> kCert{0x30, 0x03, 0x02, 0x01, 0x07};

// A Write Key request of a server key with the certificate and `chain` entries.
LeBytes serverWrite(uint32_t count, uint32_t chainCount, size_t chain) {
  LeBytes b;
  b.u32(0x100).u32(9).u32(1).u32(1).str(u"").pad4().str(u"web\\.acme").pad4();
  b.u32(3).raw({1, 2, 3}).pad4().u32(count).u32(chainCount);
  if (count != 0) b.u32(uint32_t(kCert.size())).raw(kCert).pad4();
  for (size_t i = 0; i < chain; ++i) b.u32(uint32_t(kCert.size())).raw(kCert).pad4();
  return b.str(u"").pad4();
}

TEST(KeyTransferRequests, ReadKeyForms) {
  ReadKeyRequest r;
  LeBytes own;
  sized(own.u32(0x100), u"mail");
  ASSERT_EQ(kvr::services::parseReadKeyRequest(own.get().data(), own.size(), r), 0);
  EXPECT_EQ(r.keyType, kvr::services::kTransferKeyUser);
  EXPECT_EQ(r.name, u"mail");
  LeBytes ca;
  sized(ca.u32(0x102), u"CN=CA.CN=Security").pad4().u32(1).u32(8);
  ASSERT_EQ(kvr::services::parseReadKeyRequest(ca.get().data(), ca.size(), r), 0);
  EXPECT_EQ(r.keyType, kvr::services::kTransferKeyCa);
  EXPECT_EQ(r.name, u"CN=CA.CN=Security");

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  LeBytes mode2, type2, extra, odd, noZero;
  sized(mode2.u32(0x102), u"x").pad4().u32(2).u32(8);
  sized(type2.u32(0x102), u"x").pad4().u32(1).u32(2);
  sized(extra.u32(0x100), u"x").raw({0});
  odd.u32(0x100).u32(3).raw({'x', 0, 0});
  noZero.u32(0x100).u32(2).u16('x');
  const Case refused[] = {
      {"empty", {}},
      {"another code", LeBytes().u32(0x101).u32(0).get()},
      {"wrap mode 2", mode2.get()},
      {"user key type named", type2.get()},
      {"a byte left over", extra.get()},
      {"odd string size", odd.get()},
      {"string without its zero unit", noZero.get()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exact = c.bytes;
    EXPECT_EQ(kvr::services::parseReadKeyRequest(exact.data(), exact.size(), r), VRIQ_ERR_BAD_PARAMETER);
  }
}

TEST(KeyTransferRequests, WriteKeyChainFollowsTheCertificateCount) {
  WriteKeyRequest r;
  // The chain count field is a claim the reader does not use.
  const LeBytes three = serverWrite(3, 7, 2);
  ASSERT_EQ(kvr::services::parseWriteKeyRequest(three.get().data(), three.size(), r), 0);
  EXPECT_EQ(r.flags, 9u);
  EXPECT_EQ(r.name, u"web\\.acme");
  EXPECT_EQ(r.wrapped.size, 3u);
  EXPECT_EQ(r.certificateCount, 3u);
  EXPECT_EQ(r.certificate.size, kCert.size());
  EXPECT_EQ(r.chain.size(), 2u);
  const LeBytes none = serverWrite(0, 4, 0);
  ASSERT_EQ(kvr::services::parseWriteKeyRequest(none.get().data(), none.size(), r), 0);
  EXPECT_EQ(r.certificate.size, 0u);
  EXPECT_TRUE(r.chain.empty());

  LeBytes ca;
  ca.u32(0x101).u32(0).u32(8).u32(1).str(u"CN=CA").pad4().str(u"").pad4().u32(0).u32(0).u32(0);
  ca.u32(0).u32(0);  // no extra data, no host server DN
  ASSERT_EQ(kvr::services::parseWriteKeyRequest(ca.get().data(), ca.size(), r), 0);
  EXPECT_EQ(r.keyType, 8u);
  EXPECT_EQ(r.owner, u"CN=CA");
  EXPECT_TRUE(r.lastName.empty());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t rc;
  };
  std::vector<uint8_t> oneMore = serverWrite(1, 0, 0).get();
  oneMore.push_back(0);
  const std::vector<uint8_t> caAsServer = [] {
    LeBytes b;
    b.u32(0x101).u32(0).u32(1).u32(1);
    return b.get();
  }();
  const Case refused[] = {
      {"a byte left over", oneMore, VRIQ_ERR_BAD_PARAMETER},
      {"more entries than sent", serverWrite(3, 2, 1).get(), VRIQ_ERR_BAD_PARAMETER},
      {"fewer entries than sent", serverWrite(2, 2, 2).get(), VRIQ_ERR_BAD_PARAMETER},
      {"a count the payload cannot hold", serverWrite(0xFFFFFFFF, 0, 0).get(), VRIQ_ERR_SIZE_RANGE},
      {"CA code for a server key", caAsServer, VRIQ_ERR_BAD_PARAMETER},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exact = c.bytes;
    EXPECT_EQ(kvr::services::parseWriteKeyRequest(exact.data(), exact.size(), r), c.rc);
  }
}

}  // namespace
