// Store Certificates tests: a server's key material object "Store Me" issued by the tree CA
// (its certificate in leaf_, the CA's in ca_), certificates made with libcrypto, and the
// request pieces written by hand from the request layout.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "ca_fixture.h"
#include "kvr/zqc.h"
#include "test_support/test_chain.h"
#include "vriq/vriq_codes.h"

namespace ca_e2e {

inline constexpr uint32_t kVerbStore = 7;
inline constexpr uint32_t kClear = 1;
inline constexpr uint32_t kAdd = 2;
inline constexpr char16_t kCa[] = u"CN=TreeCA.CN=Security";
inline constexpr char16_t kPrx[] = u"CN=PRX Service - SRV1.OU=Servers.O=ACME";
inline constexpr char16_t kKmo[] = u"CN=Store Me - SRV1.OU=Servers.O=ACME";

// A certificate entry: u32 length, the DER, zeros to 4 from the payload start.
inline void entry(Bytes& b, const std::vector<uint8_t>& der) { b.u32(static_cast<uint32_t>(der.size())).raw(der).pad4(); }

// A chain value: u16 root flag, u16 position, DER.
inline std::vector<uint8_t> chainValue(bool root, uint16_t position, const std::vector<uint8_t>& der) {
  Bytes b;
  b.u16(root ? 1 : 0).u16(position).raw(der);
  return b.get();
}

inline std::vector<std::vector<uint8_t>> sorted(std::vector<std::vector<uint8_t>> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class StorageTest : public CaTest {
 protected:
  void SetUp() override {
    CaTest::SetUp();
    if (IsSkipped()) return;
    serverCertificate(u"Store Me", u"CN=store.acme.test.O=ACME");
    if (HasFatalFailure()) return;
    leaf_ = octets(kKmo, u"KVRPKI:Public Key Certificate").at(0);
    ca_ = octets(kCa, u"KVRPKI:Public Key Certificate").at(0);
    srv1_ = serverId(vriqtest::kSrv1);
  }

  // The KMO's DN as the PRX service object lists it (what the library sends).
  std::u16string listedDn(const char16_t* certificateName) {
    for (const std::u16string& dn : names(kPrx, u"KVRPKI:Key Material DN"))
      if (dn.find(certificateName) != std::u16string::npos) return dn;
    return std::u16string();
  }

  // The context's list made of these, the first at the head.
  void list(VRIQ& v, const std::vector<const std::vector<uint8_t>*>& ders) {
    uint32_t count = 0;
    ASSERT_EQ(v.CertificateList(nullptr, 0, kClear, &count), 0);
    for (size_t i = ders.size(); i-- > 0;)
      ASSERT_EQ(v.CertificateList(ders[i]->data(), static_cast<uint32_t>(ders[i]->size()), kAdd, &count), 0);
    ASSERT_EQ(count, ders.size());
  }

  std::vector<uint8_t> leaf_, ca_;
  uint32_t srv1_ = 0;
  test_chain::Cert root_ = test_chain::make("Store Root", nullptr, true);
  test_chain::Cert inter_ = test_chain::make("Store Inter", &root_, true);
};

}  // namespace ca_e2e
