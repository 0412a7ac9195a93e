/*
 * Signs CRLs with signCrl under a throwaway CA and has libcrypto parse the DER, so the encoder is
 * checked by an independent reader. The first test compares every part of a list with two entries:
 * version, signature, issuer, times, extensions and reasons. The second covers a list without
 * entries and serials that are not well-formed DER INTEGERs, which must fail without touching the
 * output. A fresh RSA key is generated for each test, so the checks compare fields and verify the
 * signature instead of matching fixed bytes.
 */
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <vector>

#include "services/revocation/crl_sign.h"
#include "vriq/vriq_codes.h"

namespace {

namespace p = zenc_protocol;
using kvr::services::CrlContents;
using kvr::services::RevokedEntry;

// A CA certificate with a subject key identifier, made with libcrypto.
struct Ca {
  p::PkeyPtr key{EVP_RSA_gen(2048)};
  p::X509Ptr cert{X509_new()};
  // Order matters here. The key must be set before the identifier is made, because "hash" is
  // computed from the subject's public key, and signing comes last because the signature covers
  // all the fields before it. Issuer and subject are the same name, so the certificate is
  // self-signed.
  Ca() {
    X509_set_version(cert.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Test CA"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    p::X509ExtensionPtr ski(X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_key_identifier, "hash"));
    // X509_add_ext stores a copy, so ski still owns and frees its own object. Position -1 appends.
    X509_add_ext(cert.get(), ski.get(), -1);
    X509_sign(cert.get(), key.get(), EVP_sha256());
  }
};

// d2i moves q past what it consumed, so the comparison shows that no bytes follow the CRL. On a
// parse error the result is null, which callers must check.
p::X509CrlPtr decode(const std::vector<uint8_t>& der) {
  const unsigned char* q = der.data();
  p::X509CrlPtr crl(d2i_X509_CRL(nullptr, &q, long(der.size())));
  EXPECT_EQ(q, der.data() + der.size());
  return crl;
}

TEST(CrlSign, WhatLibcryptoReads) {
  Ca ca;
  // A serial is passed as a complete DER INTEGER with tag and length. 128 needs the leading 00,
  // since 0x80 alone would read as a negative number.
  const std::vector<RevokedEntry> entries = {
      {{0x02, 0x01, 0x05}, 1700000000, 0},        // unspecified: no reason code
      {{0x02, 0x02, 0x00, 0x80}, 1700000100, 1},  // 128, key compromise
  };
  std::vector<uint8_t> der;
  ASSERT_EQ(kvr::services::signCrl(ca.cert.get(), ca.key.get(), CrlContents{128, 1700000200, 2524608000, &entries}, der),
            0);
  p::X509CrlPtr crl = decode(der);
  ASSERT_TRUE(crl);
  EXPECT_EQ(X509_CRL_get_version(crl.get()), X509_CRL_VERSION_2);
  EXPECT_EQ(X509_CRL_verify(crl.get(), ca.key.get()), 1);
  EXPECT_EQ(X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(ca.cert.get())), 0);
  EXPECT_EQ(X509_CRL_get_signature_nid(crl.get()), NID_sha256WithRSAEncryption);
  int cmp = 1;
  // 2050-01-01: GeneralizedTime from 2050 on (RFC 5280 5.1.2.5).
  p::Asn1TimePtr expect(ASN1_TIME_set(nullptr, 2524608000));
  ASSERT_EQ(ASN1_TIME_diff(nullptr, &cmp, X509_CRL_get0_nextUpdate(crl.get()), expect.get()), 1);
  EXPECT_EQ(cmp, 0);
  EXPECT_EQ(ASN1_STRING_type(X509_CRL_get0_nextUpdate(crl.get())), V_ASN1_GENERALIZEDTIME);
  // 1700000200 falls in 2023, before the 2050 limit, so this time keeps the two-digit-year form.
  EXPECT_EQ(ASN1_STRING_type(X509_CRL_get0_lastUpdate(crl.get())), V_ASN1_UTCTIME);
  // X509_CRL_get_ext_d2i returns a newly allocated object, which is why the results here go into
  // owning pointers.
  p::Asn1IntegerPtr number(static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl.get(), NID_crl_number, nullptr, nullptr)));
  ASSERT_TRUE(number);
  EXPECT_EQ(ASN1_INTEGER_get(number.get()), 128);  // 02 02 00 80
  p::AuthorityKeyIdPtr aki(
      static_cast<AUTHORITY_KEYID*>(X509_CRL_get_ext_d2i(crl.get(), NID_authority_key_identifier, nullptr, nullptr)));
  ASSERT_TRUE(aki);
  EXPECT_EQ(ASN1_OCTET_STRING_cmp(aki->keyid, X509_get0_subject_key_id(ca.cert.get())), 0);

  // The stack belongs to the CRL and must not be freed here.
  STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl.get());
  ASSERT_EQ(sk_X509_REVOKED_num(revoked), 2);
  const struct {
    long serial;
    int reason;  // -1: none
  } want[] = {{5, -1}, {128, 1}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    X509_REVOKED* r = sk_X509_REVOKED_value(revoked, i);
    EXPECT_EQ(ASN1_INTEGER_get(X509_REVOKED_get0_serialNumber(r)), want[i].serial);
    int crit = 0;
    p::Asn1EnumeratedPtr reason(static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(r, NID_crl_reason, &crit, nullptr)));
    // Reason 0 must be left out of the entry altogether, so a null pointer is expected and not an
    // ENUMERATED of 0.
    if (want[i].reason < 0) {
      EXPECT_FALSE(reason);
    } else {
      ASSERT_TRUE(reason);
      EXPECT_EQ(ASN1_ENUMERATED_get(reason.get()), want[i].reason);
    }
  }
}

TEST(CrlSign, EmptyListAndBadSerial) {
  Ca ca;
  std::vector<uint8_t> der;
  // A null entries pointer stands for no revocations. The optional revoked list is then absent
  // from the encoding, so libcrypto returns null and not an empty stack.
  ASSERT_EQ(kvr::services::signCrl(ca.cert.get(), ca.key.get(), CrlContents{1, 1700000000, 1700003600, nullptr}, der),
            0);
  p::X509CrlPtr crl = decode(der);
  ASSERT_TRUE(crl);
  EXPECT_EQ(X509_CRL_get_REVOKED(crl.get()), nullptr);
  // The first serial claims five bytes and has one. In the padded one the 00 is superfluous,
  // because 01 has its top bit clear, unlike 80 in the test above. In the fourth the length of 1
  // ends before the last byte.
  const struct {
    const char* name;
    std::vector<uint8_t> serial;
  } broken[] = {
      {"length past the end", {0x02, 0x05, 0x01}},
      {"not an INTEGER", {0x04, 0x01, 0x01}},
      {"padded", {0x02, 0x02, 0x00, 0x01}},
      {"bytes after it", {0x02, 0x01, 0x01, 0x00}},
      {"empty", {}},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    const std::vector<RevokedEntry> entries = {{b.serial, 1700000000, 0}};
    // Preset bytes make any write to the output on the failure path visible.
    der.assign(3, 9);
    EXPECT_EQ(kvr::services::signCrl(ca.cert.get(), ca.key.get(), CrlContents{2, 1700000000, 1700003600, &entries}, der),
              VRIQ_ERR_DECODE);
    EXPECT_EQ(der, std::vector<uint8_t>(3, 9));
  }
}

}  // namespace
