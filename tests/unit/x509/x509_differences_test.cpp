// Where CX509 deliberately differs from libcrypto, said one difference per test.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

#include "../names/text16.h"
#include "both_decoders.h"
#include "cert_build.h"
#include "corpus.h"
#include "toolkit/x509/cx509.h"

namespace {

// The corpus certificate is signed with sha256WithRSAEncryption, which libcrypto names while our
// flag stays 0.
TEST(X509Differences, Pkcs1Sha2SignaturesHaveNoFlag) {
  Both b("all-extensions.der");
  ASSERT_TRUE(b.x);
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(X509_get_signature_nid(b.x), NID_sha256WithRSAEncryption);
  EXPECT_EQ(b.ours.GetSignatureAlgorithmType(), 0u);  // the sha-2 flags belong to the tree's own arc
}

TEST(X509Differences, KeyTypeAndSizeOnlyForRsa) {
  for (const char* f : {"ec-leaf.der", "dsa-leaf.der", "ed-leaf.der"}) {
    Both b(f);
    ASSERT_TRUE(b.x);
    ASSERT_EQ(b.rc, 0);
    // A positive size from libcrypto shows the key itself is readable, so the two zeros below come
    // from our RSA-only rule and not from a broken fixture.
    EXPECT_GT(EVP_PKEY_get_bits(X509_get0_pubkey(b.x)), 0) << f;
    EXPECT_EQ(b.ours.GetPublicKeyAlgorithmType(), 0u) << f;
    EXPECT_EQ(b.ours.GetKeySize(), 0u) << f;
  }
}

TEST(X509Differences, UnknownVersionGivesZero) {
  CertSpec spec;
  // The version field holds the encoded number, which counts from zero: v3 is written as 2, so
  // this 5 names no known version.
  spec.version = tlv(0xA0, hex("02 01 05"));
  Both b(spec.der());
  EXPECT_EQ(b.rc, 0);
  EXPECT_EQ(b.ours.GetVersion(), 0u);
  // The test accepts either outcome from libcrypto here; the raw number is compared only when it
  // parsed the certificate.
  if (b.x) {
    EXPECT_EQ(X509_get_version(b.x), 5);
  }
}

TEST(X509Differences, ExtensionWalkRunsLastFirst) {
  Both b("all-extensions.der");
  ASSERT_EQ(b.rc, 0);
  const char16_t* text;
  b.ours.GetFirstExtension(&text, nullptr, nullptr, nullptr);
  const int last = X509_get_ext_count(b.x) - 1;
  char buf[64];
  OBJ_obj2txt(buf, sizeof buf, X509_EXTENSION_get_object(X509_get_ext(b.x, last)), 1);
  std::string expect = std::string("{") + buf + "}";
  for (char& c : expect) {
    if (c == '.') c = ' ';
  }
  EXPECT_EQ(utf8(text), expect);
}

TEST(X509Differences, KeyUsageBitsHighOctetFirst) {
  Both b("all-extensions.der");
  ASSERT_EQ(b.rc, 0);
  // libcrypto puts digitalSignature in bit 0x80 and decipherOnly in 0x8000; ours the reverse.
  EXPECT_EQ(X509_get_key_usage(b.x), static_cast<uint32_t>(0x80FF));
  // The extension's octets are FF 80: we keep the first in the high byte, libcrypto in the low
  // one.
  EXPECT_EQ(b.ours.GetKeyUsage(), 0xFF80);
}

TEST(X509Differences, TimesBefore1970GiveZero) {
  CertSpec spec;
  // A two-digit year of 50 or more means 19xx, so 65 is 1965. The end date is one second before
  // the epoch, the nearest miss.
  spec.validity = tlv(0x30, cat({utcTime("650101000000Z"), generalizedTime("19691231235959Z")}));
  Both b(spec.der());
  ASSERT_EQ(b.rc, 0);
  ASSERT_TRUE(b.x);
  int days = 0, secs = 0;
  ASN1_TIME* epoch = ASN1_TIME_set(nullptr, 0);
  ASN1_TIME_diff(&days, &secs, epoch, X509_get0_notBefore(b.x));
  ASN1_TIME_free(epoch);
  EXPECT_LT(days, 0);  // libcrypto reads 1965
  // The broken-down date keeps the real year, counted from 1900; only the seconds value below is
  // clamped to 0.
  EXPECT_EQ(b.ours.GetStartDate()->tm_year, 65);
  EXPECT_EQ(*b.ours.GetStartTime(), 0);
  EXPECT_EQ(*b.ours.GetEndTime(), 0);
}

TEST(X509Differences, TimesAfter2038Saturate) {
  Both b("after-2050.der");
  ASSERT_EQ(b.rc, 0);
  EXPECT_GT(b.ours.GetEndDate()->tm_year, 150);
  // The largest signed 32-bit number of seconds, reached on 19 January 2038.
  EXPECT_EQ(*b.ours.GetEndTime(), 0x7FFFFFFF);
}

TEST(X509Differences, IPv6TextLowercaseAndUnabridged) {
  Both b("all-extensions.der");
  ASSERT_EQ(b.rc, 0);
  // Without this flag the test would pass on a certificate that has no IPv6 address at all.
  bool seen = false;
  for (uint32_t i = 0; i < b.ours.GetNumberOfSubjectAltNames(); ++i) {
    uint8_t kind;
    const char16_t* text;
    uint32_t length;
    ASSERT_EQ(b.ours.GetSubjectAltName(i, &kind, nullptr, &length, &text), 0);
    if (kind == 7 && length == 16) {
      EXPECT_EQ(utf8(text), "2001:db8:0:0:0:0:0:1");  // libcrypto prints 2001:DB8:0:0:0:0:0:1
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

}  // namespace
