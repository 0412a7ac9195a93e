// The context's records of default certificates: freed with their texts, read by index.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/context/vriq.h"

namespace {

char16_t* text(const char16_t* s) {
  const size_t bytes = (std::char_traits<char16_t>::length(s) + 1) * sizeof(char16_t);
  auto* p = static_cast<char16_t*>(std::malloc(bytes));
  std::memcpy(p, s, bytes);
  return p;
}

// A context's list as the operations leave it: nodes made with new, texts with malloc, some
// absent. Under the sanitizers a node or text left behind is a leak.
TEST(DefaultCertificateRecords, FreedWithTheirTextsAndReadByIndex) {
  VRIQ v;
  VRIQ_CertificateName** tail = &v.mAdditionalCertificates;
  const char16_t* names[] = {u"IP AG 10\\.1\\.2\\.3", u"SSL CertificateIP", u"DNS AG a\\.b"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new VRIQ_CertificateName{};
    r->certificateName = text(names[i]);
    r->IPAddress = text(u"10.1.2.3");
    if (i == 2) r->DNSName = text(u"a.b");
    *tail = r;
    tail = &r->next;
    ++v.mNumberOfAdditionalCertificates;
  }
  ASSERT_NE(v.AdditionalCertificate(2), nullptr);
  EXPECT_EQ(std::u16string(v.AdditionalCertificate(2)->DNSName), u"a.b");
  EXPECT_EQ(v.AdditionalCertificate(3), nullptr);  // index equal to the count
  v.FreeAdditionalCertificates();
  EXPECT_EQ(v.mAdditionalCertificates, nullptr);
  EXPECT_EQ(v.mNumberOfAdditionalCertificates, 0u);
  EXPECT_EQ(v.AdditionalCertificate(0), nullptr);
  // A second list goes with the context itself.
  v.mAdditionalCertificates = new VRIQ_CertificateName{};
  v.mAdditionalCertificates->certificateName = text(u"x");
  v.mNumberOfAdditionalCertificates = 1;
}

}  // namespace
