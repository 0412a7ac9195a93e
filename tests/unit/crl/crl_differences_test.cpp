// Where the CRL decoder deliberately differs from libcrypto, said one difference per test.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

#include "crl_build.h"
#include "crl_corpus.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// Decodes the same DER with both decoders when constructed, so each test can set the two results
// side by side. crl belongs to this object and is null when libcrypto refuses the input; rc is our
// decoder's answer, 0 for success.
struct Both {
  X509_CRL* crl = nullptr;
  CX509 ours;
  int32_t rc = -1;
  explicit Both(const Bytes& der) {
    // d2i_X509_CRL moves the pointer it is given past what it read, so it works on this copy while
    // the vector's own start goes to DecodeCRL.
    const unsigned char* p = der.data();
    crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    rc = ours.DecodeCRL(der.data(), static_cast<uint32_t>(der.size()));
  }
  ~Both() { X509_CRL_free(crl); }
  uint32_t flag() const {
    // Starts at 99 so that an output left unwritten cannot pass for the expected 0. The getter is
    // told which fields to give by which pointers are not null.
    uint32_t f = 99;
    ours.CRLGetInfo(nullptr, nullptr, &f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    return f;
  }
  uint32_t version() const {
    uint32_t v = 99;
    ours.CRLGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &v, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    return v;
  }
};

TEST(CrlDifferences, Pkcs1Sha2SignaturesHaveNoFlag) {
  for (const char* f : {"full.der", "empty.der"}) {
    Both b(crlFixture(f));
    ASSERT_TRUE(b.crl) << f;
    ASSERT_EQ(b.rc, 0) << f;
    const int nid = X509_CRL_get_signature_nid(b.crl);
    EXPECT_TRUE(nid == NID_sha256WithRSAEncryption || nid == NID_sha384WithRSAEncryption) << f;
    EXPECT_EQ(b.flag(), 0u) << f;  // the sha-2 flags belong to the tree's own arc
  }
}

TEST(CrlDifferences, TheTreesOwnSha2IdentifiersHaveTheirFlags) {
  const char* last[] = {"65", "66", "67"};
  const uint32_t flags[] = {8, 16, 32};
  // The two arrays are paired by index, so the identifier ending in 65 must give flag 8, 66 must
  // give 16 and 67 must give 32.
  for (int i = 0; i < 3; ++i) {
    CrlSpec spec;
    spec.outerAlgorithm = algorithm(std::string("60 86 48 01 A1 F4 23 01 02 08 ") + last[i]);
    Both b(spec.der());
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.flag(), flags[i]);
    if (b.crl) {
      EXPECT_EQ(X509_CRL_get_signature_nid(b.crl), NID_undef);  // unknown to libcrypto
    }
  }
  Both md5(crlFixture("v1-md5.der"));
  ASSERT_EQ(md5.rc, 0);
  EXPECT_EQ(md5.flag(), 2u);
}

TEST(CrlDifferences, EntriesAndExtensionsRunLastFirst) {
  Both b(crlFixture("full.der"));
  ASSERT_TRUE(b.crl);
  ASSERT_EQ(b.rc, 0);
  STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(b.crl);
  const int n = sk_X509_REVOKED_num(revoked);
  // A list of one would read the same in both directions and prove nothing about the order.
  ASSERT_GT(n, 2);
  const uint8_t* serial;
  uint32_t length;
  ASSERT_EQ(b.ours.CRLEntryInfo(0, &serial, &length, nullptr, nullptr, nullptr), 0);
  // With n entries, our index 0 stands for libcrypto's index n - 1; for three entries that is
  // element 2 of the stack.
  const ASN1_INTEGER* lastOfCrl = X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, n - 1));
  // libcrypto keeps only the magnitude of an INTEGER, without the zero octet DER puts before a
  // high bit. This direct comparison therefore suits a positive serial whose first octet is below
  // 0x80.
  EXPECT_EQ(Bytes(serial, serial + length),
            Bytes(ASN1_STRING_get0_data(lastOfCrl), ASN1_STRING_get0_data(lastOfCrl) + ASN1_STRING_length(lastOfCrl)));
  const int m = X509_CRL_get_ext_count(b.crl);
  ASSERT_GT(m, 1);
  const char16_t* text;
  ASSERT_EQ(b.ours.CRLExtensionInfo(0, nullptr, &text, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(utf8(text), bracedOid(X509_EXTENSION_get_object(X509_CRL_get_ext(b.crl, m - 1))));
}

TEST(CrlDifferences, UnknownVersionGivesZero) {
  CrlSpec spec;
  // An INTEGER of value 2, one above the 1 that stands for version 2. Our decoder still accepts
  // the CRL and gives version 0, while libcrypto hands back the encoded 2.
  spec.version = hex("02 01 02");
  Both b(spec.der());
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(b.version(), 0u);
  if (b.crl) {
    EXPECT_EQ(X509_CRL_get_version(b.crl), 2);
  }
}

// The flags of an issuing distribution point are set by the field's presence; libcrypto
// reads the BOOLEAN.
TEST(CrlDifferences, DistributionPointFlagsFollowPresence) {
  CrlSpec spec;
  // Both fields are present, each with the single content octet 00, which is FALSE. Presence alone
  // makes our two outputs true, and libcrypto reads 0 for the same fields.
  spec.extensions = {extension(kIdpOid, hex("30 06 81 01 00 82 01 00"), true)};
  Both b(spec.der());
  ASSERT_EQ(b.rc, 0);
  bool user = false, ca = false;
  ASSERT_EQ(b.ours.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &user, &ca, nullptr, nullptr), 0);
  EXPECT_TRUE(user);
  EXPECT_TRUE(ca);
  if (b.crl) {
    ISSUING_DIST_POINT* idp =
        static_cast<ISSUING_DIST_POINT*>(X509_CRL_get_ext_d2i(b.crl, NID_issuing_distribution_point, nullptr, nullptr));
    if (idp) {
      EXPECT_EQ(idp->onlyuser, 0);
      EXPECT_EQ(idp->onlyCA, 0);
    }
    // X509_CRL_get_ext_d2i returns a new structure the caller must free; the free function accepts
    // null, so it stands outside the check.
    ISSUING_DIST_POINT_free(idp);
  }
}

// A reason code is read as an ENUMERATED of one octet; libcrypto takes any ENUMERATED.
TEST(CrlDifferences, ReasonCodeIsOneOctet) {
  CrlSpec spec;
  // The ENUMERATED has two content octets, 01 00, which make 0x0100 = 256, the value libcrypto
  // returns below.
  spec.entries = {entry(hex("01"), utcTime("200101000000Z"), {extension(kReasonOid, hex("0A 02 01 00"))})};
  Both b(spec.der());
  ASSERT_EQ(b.rc, 0);
  // CRLReasonCodeInfo takes no index, so the entry has to be chosen by this call first, even
  // though none of its outputs are wanted.
  ASSERT_EQ(b.ours.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  uint32_t reason = 0;
  EXPECT_EQ(b.ours.CRLReasonCodeInfo(&reason), VRIQ_ERR_DECODE);
  ASSERT_TRUE(b.crl);
  X509_REVOKED* r = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(b.crl), 0);
  ASN1_ENUMERATED* e = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(r, NID_crl_reason, nullptr, nullptr));
  ASSERT_TRUE(e);
  EXPECT_EQ(ASN1_ENUMERATED_get(e), 256);
  ASN1_ENUMERATED_free(e);
}

// The issuer is name text in DER order joined by "." without escaping.
TEST(CrlDifferences, IssuerIsNameTextInDerOrder) {
  CrlSpec spec;
  // The values hold a dot, a comma and an equals sign on purpose: all three must come through
  // unchanged, although the dot also separates the parts of the name.
  spec.issuer = name({rdn({atv(kC, 0x13, octets("US"))}), rdn({atv(kO, 0x13, octets("a.b, c"))}),
                      rdn({atv(kCN, 0x0C, octets("x=y"))})});
  Both b(spec.der());
  ASSERT_EQ(b.rc, 0);
  const char16_t* issuer;
  b.ours.CRLGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &issuer, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
  EXPECT_EQ(utf8(issuer), "C=US.O=a.b, c.CN=x=y");
}

// UTCTime 50 to 99 is 19xx and a date before 1970 gives 0 seconds.
TEST(CrlDifferences, EarlyDatesGiveZero) {
  CrlSpec spec;
  // Year 69 is read as 1969, so the true time is one year before the epoch, or -31536000 seconds.
  // Our decoder gives 0 instead.
  spec.thisUpdate = utcTime("690101000000Z");
  Both b(spec.der());
  ASSERT_EQ(b.rc, 0);
  const int32_t* seconds;
  b.ours.CRLGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &seconds, nullptr,
                    nullptr, nullptr, nullptr);
  EXPECT_EQ(*seconds, 0);
  if (b.crl) {
    int64_t t = 0;
    struct tm tm {};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_CRL_get0_lastUpdate(b.crl), &tm), 1);
    // timegm takes the fields as UTC, so the sign of the result does not depend on the machine's
    // time zone.
    t = timegm(&tm);
    EXPECT_LT(t, 0);
  }
}

}  // namespace
