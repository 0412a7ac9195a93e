// Hand-made certificates on which libcrypto's judgement is the expected value.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

#include "../names/text16.h"
#include "both_decoders.h"
#include "cert_build.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

const char* kBasicConstraints = "55 1D 13";

Bytes withExtension(const char* oid, const Bytes& value) {
  CertSpec spec;
  spec.extensions = {extension(oid, value, true)};
  return spec.der();
}

// A CA whose path length is negative: libcrypto marks the certificate invalid, we report
// the extension invalid and leave neither cA nor a limit behind.
TEST(X509HandMadeOracle, NegativePathLengthIsInvalid) {
  struct Case {
    const char* name;
    const char* value;
    bool invalid;
  } cases[] = {
      {"one octet -1", "30 06 01 01 FF 02 01 FF", true},
      {"four octets -1", "30 09 01 01 FF 02 04 FF FF FF FF", true},
      {"INT_MIN", "30 09 01 01 FF 02 04 80 00 00 00", true},
      {"largest four-octet value", "30 09 01 01 FF 02 04 7F FF FF FF", false},
      {"zero", "30 06 01 01 FF 02 01 00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Both b(withExtension(kBasicConstraints, hex(c.value)));
    ASSERT_NE(b.x, nullptr);
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ((X509_get_extension_flags(b.x) & EXFLAG_INVALID) != 0, c.invalid);
    const uint32_t type = b.ours.GetFirstExtension(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, c.invalid ? CX509::X509EXT_INVALID : CX509::X509EXT_BASIC_CONSTRAINTS);
    const uint8_t* cA;
    const int32_t* path;
    b.ours.GetBasicConstraintsInfo(&cA, &path);
    if (c.invalid) {
      EXPECT_EQ(*cA, 0);
      EXPECT_EQ(*path, 0);
    } else {
      EXPECT_EQ(*cA, 0xFF);
      EXPECT_EQ(*path, static_cast<int32_t>(X509_get_pathlen(b.x)));
    }
  }
}

// libcrypto's RFC 2253 form of one attribute's value.
std::string rfc2253Value(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text.substr(text.find('=') + 1);
}

// A binary value (x500UniqueIdentifier is a BIT STRING, which starts with its unused-bits
// octet) no longer refuses the certificate: it shows as "#" and the hex of its encoding.
TEST(X509HandMadeOracle, BinaryNameValueInHexForm) {
  const Bytes values[] = {hex("00 41 00 FF"), hex("00"), hex("04 F0")};
  for (const Bytes& v : values) {
    SCOPED_TRACE(toHex(v));
    CertSpec spec;
    spec.subject = name({rdn({atv("55 04 2D", 0x03, v)})});
    Both b(spec.der());
    ASSERT_NE(b.x, nullptr);
    ASSERT_EQ(b.rc, 0);
    const std::string ours = utf8(b.ours.GetSubjectName());
    EXPECT_EQ(ours, "x500UniqueIdentifier=" + rfc2253Value(X509_get_subject_name(b.x)));
    EXPECT_EQ(ours[21], '#');
  }
}

// Fields out of order, repeated or followed by more would be dropped without a word (a
// second extensions field with a critical extension, say); libcrypto refuses them too.
TEST(X509HandMadeOracle, TbsFieldsOutOfOrderRepeatedOrTrailingAreMalformed) {
  const Bytes keyUsage = extension("55 1D 0F", hex("03 02 05 A0"), true);
  struct Case {
    const char* name;
    Bytes uniqueIds;
    Bytes trailing;
    bool valid;
  } cases[] = {
      {"unique identifiers in order", hex("81 02 00 01 82 02 00 02"), {}, true},
      {"a second extensions field", {}, tlv(0xA3, tlv(0x30, keyUsage)), false},
      {"an element after the extensions", {}, hex("05 00"), false},
      {"subjectUniqueID after the extensions", {}, hex("82 02 00 01"), false},
      {"issuerUniqueID after subjectUniqueID", hex("82 02 00 02 81 02 00 01"), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertSpec spec;
    spec.extensions = {extension("55 1D 13", hex("30 00"))};
    spec.uniqueIds = c.uniqueIds;
    spec.trailing = c.trailing;
    Both b(spec.der());
    EXPECT_EQ(b.x != nullptr, c.valid);
    EXPECT_EQ(b.rc, c.valid ? 0 : VRIQ_ERR_DECODE);
    if (!c.valid) {
      EXPECT_EQ(b.ours.GetNumberOfExtensions(), 0u);
    }
  }
}

}  // namespace
