// Get Certificates against a scripted PKI service: a reply may carry parts the flags did not
// ask for, and what it carries replaces what the context held (the leak build checks that
// nothing replaced is lost).

#include <gtest/gtest.h>

#include <vector>

#include "fake_pki.h"
#include "vriq/vriq_codes.h"

namespace {

using vriqtest::FakePki;
using vriqtest::LittleEndian;

constexpr char16_t kSrv1[] = u"CN=SRV1.OU=Servers.O=ACME";
constexpr char16_t kObject[] = u"CN=Some KMO - SRV1.OU=Servers.O=ACME";

// u32 version 0, u32 count, u32 root index, the leading certificate {u32 length, DER, pad to
// 4}, then one chain entry {u32 length, DER} when given.
std::vector<uint8_t> reply(const std::vector<uint8_t>& leading, const std::vector<uint8_t>& chain) {
  LittleEndian r;
  r.u32(0).u32(chain.empty() ? 1 : 2).u32(chain.empty() ? 0 : 1).u32(uint32_t(leading.size()));
  r.bytes.insert(r.bytes.end(), leading.begin(), leading.end());
  while (r.bytes.size() % 4 != 0) r.u8(0);
  if (!chain.empty()) {
    r.u32(uint32_t(chain.size()));
    r.bytes.insert(r.bytes.end(), chain.begin(), chain.end());
  }
  return r.bytes;
}

class RetrievalReplyTest : public vriqtest::FakePkiTest {
 protected:
  std::vector<uint8_t> objectCert() const { return {v_->ObjectCert(), v_->ObjectCert() + v_->ObjectCertSize()}; }
  std::vector<uint8_t> chainCert(uint32_t i) const {
    const uint8_t* der = v_->ChainCert(i);
    return der != nullptr ? std::vector<uint8_t>(der, der + v_->ChainCertSize()) : std::vector<uint8_t>();
  }
};

TEST_F(RetrievalReplyTest, PartsTheFlagsDidNotAskForReplaceWhatTheContextHeldWithoutLosingIt) {
  const std::vector<uint8_t> a = {0x30, 0x03, 0x02, 0x01, 0x0A};
  const std::vector<uint8_t> b = {0x30, 0x04, 0x02, 0x02, 0x0B, 0x0B};
  const std::vector<uint8_t> c = {0x30, 0x03, 0x02, 0x01, 0x0C};
  const std::vector<uint8_t> d = {0x30, 0x03, 0x02, 0x01, 0x0D};
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<uint8_t> leading, chain;
    std::vector<uint8_t> object, chainFirst;  // what the context holds after it
  };
  const Case cases[] = {
      {"the object's certificate", 0x01, a, {}, a, {}},
      {"the chain, with a leading certificate", 0x02, b, c, b, c},
      {"the object's certificate, with a chain", 0x01, a, d, a, d},
      {"the chain again, with a leading certificate", 0x02, b, c, b, c},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FakePki::answers.push_back({0, reply(k.leading, k.chain)});
    ASSERT_EQ(v_->GetCertificates(kSrv1, kObject, k.flags), 0);
    EXPECT_EQ(objectCert(), k.object);
    EXPECT_EQ(chainCert(0), k.chainFirst);
  }
}

}  // namespace
