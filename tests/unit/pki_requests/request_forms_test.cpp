// The wire forms every issuing request carries, against bytes written by hand from the
// layouts.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/pki_requests/sign_certificate.h"
#include "core/transport/pki_request.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::pki::PkiRequest;

std::vector<uint8_t> text16(const char16_t* s, size_t units) {
  std::vector<uint8_t> out(units * 2);
  std::memcpy(out.data(), s, out.size());  // host order, as the caller hands it
  return out;
}

TEST(AltNameBlock, NamesAsTheyGoOut) {
  const std::vector<uint8_t> dns = text16(u"a.b", 3);
  const uint8_t ip[4] = {10, 1, 2, 3};
  const uint8_t oid[5] = {0x2A, 0x03, 0x04, 0x05, 0x06};
  struct Case {
    const char* name;
    VRIQ_AltName altName;
    std::vector<uint8_t> block;
  } cases[] = {
      {"dNSName a.b", {2, 6, dns.data()}, {0x01, 0x00, 0x02, 0x00, 0x06, 0x00, 0x61, 0x00, 0x2E, 0x00, 0x62, 0x00}},
      {"iPAddress", {7, 4, ip}, {0x01, 0x00, 0x07, 0x00, 0x04, 0x00, 10, 1, 2, 3}},
      {"registeredID of odd length gets a pad byte",
       {8, 5, oid},
       {0x01, 0x00, 0x08, 0x00, 0x05, 0x00, 0x2A, 0x03, 0x04, 0x05, 0x06, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VRIQ_ExtAltNames names{1, 1, &c.altName};
    std::vector<uint8_t> block;
    ASSERT_EQ(vriq::pki::buildAltNameBlock(names, block), 0);
    EXPECT_EQ(block, c.block);
  }
}

TEST(AltNameBlock, RefusedNames) {
  const uint8_t bytes[3] = {0x61, 0x00, 0x62};
  struct Case {
    const char* name;
    VRIQ_AltName altName;
    int32_t code;
  } cases[] = {
      {"type 9", {9, 2, bytes}, VRIQ_ERR_UNSUPPORTED},
      {"text of odd length", {1, 3, bytes}, VRIQ_ERR_BAD_PARAMETER},
      {"length without value", {7, 4, nullptr}, VRIQ_ERR_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VRIQ_ExtAltNames names{1, 1, &c.altName};
    std::vector<uint8_t> block = {0xEE};
    EXPECT_EQ(vriq::pki::buildAltNameBlock(names, block), c.code);
    EXPECT_EQ(block, std::vector<uint8_t>{0xEE});  // untouched
  }
}

TEST(ExtensionRecord, KeyUsageGoesOutSwappedAndOtherValuesAsGiven) {
  const uint8_t usage[2] = {0x06, 0x00};
  PkiRequest r;
  ASSERT_EQ(r.extensionRecord({0, 2, usage}, true), 0);
  ASSERT_EQ(r.extensionRecord({0x100, 2, usage}, false), 0);
  const std::vector<uint8_t> want = {0, 0, 0, 0, 2, 0, 0, 0, 0x00, 0x06, 0, 0,
                                     0, 1, 0, 0, 2, 0, 0, 0, 0x06, 0x00, 0, 0};
  EXPECT_EQ(r.flatten(), want);
  for (uint32_t length : {1u, 3u}) {
    SCOPED_TRACE(length);
    const uint8_t three[3] = {1, 2, 3};
    PkiRequest other;
    EXPECT_EQ(other.extensionRecord({0, length, three}, true), VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(other.size(), 0u);
  }
}

// The request is followed by padding to 4 and two zero words before signatureAlgorithm.
TEST(SignCertificateRequest, RequestPaddedToFourBeforeTheNumbers) {
  for (uint32_t length : {1000u, 1001u, 1002u, 1003u}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> csr(length, 0x5A);
    vriq::pki::ExtensionRecords records;
    ASSERT_EQ(vriq::pki::prepareExtensions(nullptr, nullptr, nullptr, nullptr, {1, nullptr, 1, 0}, records), 0);
    const vriq::pki::SignCertificateFields f{1, csr.data(), length, false, 8, 0, 1, 2, nullptr, &records, nullptr,
                                            nullptr};
    PkiRequest r;
    ASSERT_EQ(vriq::pki::buildSignCertificateRequest(f, r), 0);
    const std::vector<uint8_t> bytes = r.flatten();
    const size_t pad = (4 - length % 4) % 4;
    const size_t after = 8 + length;
    ASSERT_EQ(bytes.size(), after + pad + 8 + 16 + 4 + 32 + 4);
    for (size_t i = 0; i < pad + 8; ++i) EXPECT_EQ(bytes[after + i], 0) << i;
    EXPECT_EQ(bytes[after + pad + 8], 8);  // signatureAlgorithm
    // The request itself travels as the caller's buffer, not a copy.
    bool viewed = false;
    for (const KVR_Fragment& f2 : r.fragments()) viewed |= f2.data == csr.data();
    EXPECT_TRUE(viewed);
  }
}

TEST(SignCertificateRequest, ExtensionListSelectsVersionTwo) {
  const uint8_t a[3] = {0x30, 0x01, 0x00}, b[4] = {0x30, 0x02, 0x05, 0x00};
  const VRIQ_ASN1_Extensions second{2, 4, b, nullptr};
  const VRIQ_ASN1_Extensions first{1, 3, a, const_cast<VRIQ_ASN1_Extensions*>(&second)};
  vriq::pki::ExtensionRecords records;
  ASSERT_EQ(vriq::pki::prepareExtensions(nullptr, nullptr, nullptr, nullptr, {1, nullptr, 1, 0}, records), 0);
  const uint8_t csr[4] = {0x30, 0x02, 0x05, 0x00};
  const vriq::pki::SignCertificateFields f{2, csr, 4, false, 8, 0, 1, 2, nullptr, &records, &first, nullptr};
  PkiRequest r;
  ASSERT_EQ(vriq::pki::buildSignCertificateRequest(f, r), 0);
  const std::vector<uint8_t> bytes = r.flatten();
  // version, block (4 + 4 + 0 + 8), numbers, empty subject, four default records
  const size_t list = 4 + 16 + 16 + 4 + 32;
  const std::vector<uint8_t> want = {2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x30, 0x01, 0x00, 0,
                                     2, 0, 0, 0, 4, 0, 0, 0, 0x30, 0x02, 0x05, 0x00, 0, 0, 0, 0};
  ASSERT_EQ(bytes.size(), list + want.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + list, bytes.end()), want);
  EXPECT_EQ(bytes[0], 2);
}

TEST(CountedString, TooLongIsRefusedAndWritesNothing) {
  std::u16string longText(65536, u'x');
  PkiRequest r;
  EXPECT_EQ(r.countedString(longText.c_str()), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(r.size(), 0u);
  std::u16string fits(65535, u'x');
  EXPECT_EQ(r.countedString(fits.c_str()), 0);
  EXPECT_EQ(r.size(), 4u + 2 * 65535);
}

}  // namespace
