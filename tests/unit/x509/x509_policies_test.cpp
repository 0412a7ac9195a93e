// Certificate policies and CRL distribution points with their selections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../names/text16.h"
#include "cert_build.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

const char* kPolicies = "55 1D 20";
const char* kDistPoints = "55 1D 1F";
const char* kCps = "2B 06 01 05 05 07 02 01";
const char* kNotice = "2B 06 01 05 05 07 02 02";

// Wraps one extension in a certificate and decodes it into x. The check is an EXPECT because
// gtest's ASSERT macros return, which a constructor does not allow, so a test goes on after a
// failed decode. The encoding is a local of the constructor: whatever a test reads from x later is
// read after that buffer is gone.
struct Decoded {
  CX509 x;
  explicit Decoded(const char* oid, const Bytes& value) {
    CertSpec spec;
    spec.extensions = {extension(oid, value)};
    const Bytes der = spec.der();
    EXPECT_EQ(x.Decode(der.data(), static_cast<uint32_t>(der.size())), 0);
  }
  // This starts a walk over the extensions, and a walk drops the selected policy and point, so
  // call it before selecting anything.
  uint32_t type() { return x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); }
};

// The qualifier sequence is optional but may not be empty in X.509, so a policy without qualifiers
// leaves it out altogether.
Bytes policy(const std::string& oid, std::initializer_list<Bytes> qualifiers) {
  if (qualifiers.size() == 0) return tlv(0x30, oidElement(oid));
  return tlv(0x30, cat({oidElement(oid), tlv(0x30, cat(qualifiers))}));
}
// q must be a complete element with its own tag and length, as it is placed unchanged after the
// identifier.
Bytes qualifier(const char* id, const Bytes& q) { return tlv(0x30, cat({oidElement(id), q})); }

// Follows the chain of selections: GetCertificatePolicy picks the policy that GetPolicyQualifier
// reads, and that call picks the qualifier that GetNoticeNumber reads. Indices count from the end
// of the encoded lists.
TEST(X509Policies, LastPolicyFirstWithQualifiers) {
  // The reference names "Org" and the numbers 1 and 300 (01 2C is 0x012C), and the explicit text
  // follows it.
  const Bytes notice = tlv(0x30, cat({tlv(0x30, cat({tlv(0x16, octets("Org")), tlv(0x30, cat({hex("02 01 01"), hex("02 02 01 2C")}))})),
                                      tlv(0x0C, hex("63 61 66 C3 A9"))}));
  // 2A 03 is 1.2.3 and 2A 04 is 1.2.4, since 0x2A is 1 * 40 + 2. The policy written last, 1.2.4,
  // therefore answers to index 0.
  Decoded d(kPolicies, tlv(0x30, cat({policy("2A 03", {}),
                                      policy("2A 04", {qualifier(kCps, tlv(0x16, octets("http://cps"))),
                                                       qualifier(kNotice, notice)})})));
  EXPECT_EQ(d.type(), CX509::X509EXT_CERTIFICATE_POLICIES);
  ASSERT_EQ(d.x.GetNumberOfCertificatePolicies(), 2u);
  const char16_t* text;
  uint32_t count;
  // Asking for the type and the number of policies has not selected one.
  EXPECT_EQ(d.x.GetPolicyQualifier(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_NO_DATA);  // nothing selected yet
  ASSERT_EQ(d.x.GetCertificatePolicy(0, &text, &count), 0);
  EXPECT_EQ(utf8(text), "{1 2 4}");
  ASSERT_EQ(count, 2u);
  uint32_t kind, cpsLength, orgType, orgLength, numbers, expType, expLength;
  const uint8_t *cps, *org, *exp;
  const char16_t *cpsText, *orgText, *expText;
  ASSERT_EQ(d.x.GetPolicyQualifier(0, &kind, &cpsLength, &cps, &cpsText, &orgType, &orgLength, &org, &orgText,
                                   &numbers, &expType, &expLength, &exp, &expText),
            0);
  EXPECT_EQ(kind, 2u);  // the user notice, last in the certificate
  EXPECT_EQ(orgType, 0x16u);
  EXPECT_EQ(utf8(orgText), "Org");
  EXPECT_EQ(numbers, 2u);
  EXPECT_EQ(expType, 0x0Cu);
  EXPECT_EQ(utf8(expText), "caf\xC3\xA9");
  // cpsText had no initial value, so the call itself must have written null for a notice.
  EXPECT_EQ(cpsText, nullptr);
  uint32_t length;
  const uint8_t* value;
  ASSERT_EQ(d.x.GetNoticeNumber(0, &length, &value, &text), 0);
  EXPECT_EQ(utf8(text), "300");  // last number first
  ASSERT_EQ(d.x.GetNoticeNumber(1, &length, &value, &text), 0);
  EXPECT_EQ(utf8(text), "1");
  // Two numbers make 0 and 1 the valid indices; the count itself is already out of range.
  EXPECT_EQ(d.x.GetNoticeNumber(2, &length, &value, &text), VRIQ_ERR_BAD_PARAMETER);
  ASSERT_EQ(d.x.GetPolicyQualifier(1, &kind, &cpsLength, &cps, &cpsText, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(kind, 1u);
  EXPECT_EQ(utf8(cpsText), "http://cps");
  // A CPS qualifier is selected here but has no numbers, so index 0 is out of range. That differs
  // from having no qualifier selected, which answers VRIQ_ERR_NO_DATA below.
  EXPECT_EQ(d.x.GetNoticeNumber(0, nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
  ASSERT_EQ(d.x.GetCertificatePolicy(1, &text, &count), 0);
  EXPECT_EQ(utf8(text), "{1 2 3}");
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(d.x.GetNoticeNumber(0, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);  // selection forgotten
  // The policy at index 1 is selected but has no qualifiers, and this too counts as no data, not
  // as a bad index.
  EXPECT_EQ(d.x.GetPolicyQualifier(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_NO_DATA);
  EXPECT_EQ(d.x.GetCertificatePolicy(2, &text, &count), VRIQ_ERR_BAD_PARAMETER);
}

// Display texts: a BMPString is read as UTF-16 big-endian, every other string type as
// UTF-8; either ends at its first bad sequence or zero unit.
TEST(X509Policies, DisplayTextsByStringType) {
  // string is the whole element and text the expected result in UTF-8. In the surrogate case D8 3D
  // DE 00 gives 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, which is F0 9F 98 80. After a lone
  // surrogate or a zero unit the text does not resume, so the "B" behind it never shows.
  struct Case {
    const char* name;
    Bytes string;
    const char* text;
  } cases[] = {
      {"UTF8String", tlv(0x0C, hex("63 61 66 C3 A9")), "caf\xC3\xA9"},
      {"bad UTF-8 ends the text", tlv(0x0C, hex("41 42 FF 43")), "AB"},
      {"VisibleString", tlv(0x1A, octets("notice")), "notice"},
      {"BMPString", tlv(0x1E, hex("00 63 00 61 00 66 00 E9 20 AC")), "caf\xC3\xA9\xE2\x82\xAC"},
      {"BMPString surrogate pair", tlv(0x1E, hex("00 41 D8 3D DE 00")), "A\xF0\x9F\x98\x80"},
      {"BMPString odd last octet", tlv(0x1E, hex("00 41 00")), "A"},
      {"BMPString zero unit", tlv(0x1E, hex("00 41 00 00 00 42")), "A"},
      {"BMPString lone high surrogate", tlv(0x1E, hex("00 41 D8 3D 00 42")), "A"},
      {"BMPString lone low surrogate", tlv(0x1E, hex("00 41 DE 00")), "A"},
      {"empty BMPString", tlv(0x1E, {}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same string as explicitText and as the notice reference's organization.
    const Bytes ref = tlv(0x30, cat({c.string, tlv(0x30, hex("02 01 01"))}));
    Decoded d(kPolicies, tlv(0x30, policy("2A 03", {qualifier(kNotice, tlv(0x30, cat({ref, c.string})))})));
    EXPECT_EQ(d.type(), CX509::X509EXT_CERTIFICATE_POLICIES);
    // The outputs are not wanted, but the call is needed: it selects the policy for
    // GetPolicyQualifier.
    ASSERT_EQ(d.x.GetCertificatePolicy(0, nullptr, nullptr), 0);
    uint32_t orgType, orgLength, expType, expLength;
    const char16_t *orgText, *expText;
    ASSERT_EQ(d.x.GetPolicyQualifier(0, nullptr, nullptr, nullptr, nullptr, &orgType, &orgLength, nullptr, &orgText,
                                     nullptr, &expType, &expLength, nullptr, &expText),
              0);
    EXPECT_EQ(utf8(expText), c.text);
    EXPECT_EQ(utf8(orgText), c.text);
    // The first octet of the element is its tag, which is reported as the string type.
    EXPECT_EQ(expType, c.string[0]);
    EXPECT_EQ(orgType, c.string[0]);
    // Two octets are the tag and a one-octet length, which holds while the content stays below 128
    // octets. The reported length covers the whole content even where the text stops early: 41 42
    // FF 43 has length 4 but shows "AB".
    EXPECT_EQ(expLength, c.string.size() - 2);
  }
}

// Gives INTEGER content that is always two octets, positive and minimal, because the first octet
// is at least 0x10; 199 becomes 10 C7. Keep k below 4096: from there on the high part runs into
// the 0x10 bit and values repeat.
Bytes twoOctets(uint32_t k) { return {static_cast<uint8_t>(0x10 | k >> 8), static_cast<uint8_t>(k)}; }

// Long lists are read last-first at every level: the policies, the qualifiers of a policy
// and the notice numbers of a qualifier.
TEST(X509Policies, LongListsAreReadLastFirst) {
  constexpr uint32_t kPolicyCount = 300, kQualifierCount = 40, kNumberCount = 200;
  Bytes numbers;
  for (uint32_t k = 0; k < kNumberCount; ++k) numbers = cat({numbers, tlv(0x02, twoOctets(k))});
  Bytes qualifiers;
  for (uint32_t j = 0; j < kQualifierCount; ++j) {
    qualifiers = cat({qualifiers, qualifier(kCps, tlv(0x16, octets("q" + std::to_string(j))))});
  }
  // This notice has a reference with 200 numbers and no explicit text.
  const Bytes notice = qualifier(kNotice, tlv(0x30, tlv(0x30, cat({tlv(0x16, octets("o")), tlv(0x30, numbers)}))));
  Bytes all;
  for (uint32_t i = 0; i < kPolicyCount; ++i) {
    // Policy 7 alone has qualifiers. The notice stands before the 40 CPS entries, so it is read
    // last, at index 40.
    all = cat({all, i == 7 ? tlv(0x30, cat({oidElement(arcOid(i)), tlv(0x30, cat({notice, qualifiers}))}))
                           : policy(arcOid(i), {})});
  }
  Decoded d(kPolicies, tlv(0x30, all));
  ASSERT_EQ(d.x.GetNumberOfCertificatePolicies(), kPolicyCount);
  const char16_t* text;
  uint32_t count;
  for (uint32_t i = 0; i < kPolicyCount; ++i) {
    ASSERT_EQ(d.x.GetCertificatePolicy(i, &text, &count), 0);
    // Index 0 must show policy 299 and index 299 policy 0.
    ASSERT_EQ(utf8(text), arcText(kPolicyCount - 1 - i));
  }
  // The loop ended with policy 0 selected, so policy 7 has to be selected anew, at index 300 - 1 -
  // 7 = 292. Its count is 41: the CPS entries and the notice.
  ASSERT_EQ(d.x.GetCertificatePolicy(kPolicyCount - 1 - 7, &text, &count), 0);
  ASSERT_EQ(count, kQualifierCount + 1);
  for (uint32_t j = 0; j < kQualifierCount; ++j) {
    const char16_t* cps;
    ASSERT_EQ(d.x.GetPolicyQualifier(j, nullptr, nullptr, nullptr, &cps, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(utf8(cps), "q" + std::to_string(kQualifierCount - 1 - j));
  }
  // Index 40 is still valid among 41 qualifiers. The call both fetches the count of numbers and
  // selects the notice for the loop below.
  ASSERT_EQ(d.x.GetPolicyQualifier(kQualifierCount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, &count, nullptr, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(count, kNumberCount);
  for (uint32_t k = 0; k < kNumberCount; ++k) {
    const uint8_t* value;
    uint32_t length;
    ASSERT_EQ(d.x.GetNoticeNumber(k, &length, &value, &text), 0);
    // The value is the bare INTEGER content without tag and length; index 0 must give 10 C7, made
    // from 199.
    ASSERT_EQ(Bytes(value, value + length), twoOctets(kNumberCount - 1 - k));
  }
  EXPECT_EQ(d.x.GetNoticeNumber(kNumberCount, nullptr, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER);
}

// A fault anywhere inside the value makes the whole extension invalid, while the certificate still
// decodes, as Decoded expects.
TEST(X509Policies, MalformedPoliciesAreInvalid) {
  // The fifth entry has an OCTET STRING (04) where a notice number must be an INTEGER. In the last
  // one the outer length says 5 but four octets follow.
  const Bytes cases[] = {
      tlv(0x30, policy("2A 03", {qualifier(kCps, tlv(0x0C, octets("http://x")))})),  // CPS not IA5String
      tlv(0x30, policy("2A 03", {qualifier("2A 05", tlv(0x16, octets("x")))})),       // unknown qualifier
      tlv(0x30, tlv(0x30, tlv(0x04, hex("00")))),                                      // identifier not an OID
      tlv(0x30, policy("2A 03", {qualifier(kNotice, tlv(0x30, tlv(0x30, tlv(0x16, octets("org")))))})),  // no numbers
      tlv(0x30, policy("2A 03", {qualifier(kNotice, tlv(0x30, tlv(0x30, cat({tlv(0x16, octets("o")), tlv(0x30, hex("04 01 01"))}))))})),
      hex("30 05 30 03 06 01"),  // runs past the value
  };
  for (const Bytes& v : cases) {
    Decoded d(kPolicies, v);
    EXPECT_EQ(d.type(), CX509::X509EXT_INVALID) << toHex(v);
  }
}

// All fields of a distribution point are optional, so an empty list is a valid way to make a point
// with nothing in it.
Bytes distPoint(std::initializer_list<Bytes> fields) { return tlv(0x30, cat(fields)); }

TEST(X509DistributionPoints, FieldsFlagsAndOrder) {
  // The outer A0 is the point's name field and the inner A0 its full-name choice. Both are needed
  // because a tag on a CHOICE is explicit. 86 is a URI.
  const Bytes full = tlv(0xA0, tlv(0xA0, tlv(0x86, octets("http://a/crl"))));
  // A1 takes the place of the SET tag of the relative name, so the attribute follows it directly.
  const Bytes relative = tlv(0xA0, tlv(0xA1, atv(kCN, 0x13, octets("crl"))));
  // 05 says that five bits of the last octet are unused; 60 then leaves 011, which sets reasons 1
  // and 2, key compromise and CA compromise.
  const Bytes reasons = tlv(0x81, hex("05 60"));
  const Bytes issuer = tlv(0xA2, tlv(0xA4, name({rdn({atv(kCN, 0x13, octets("ca"))})})));
  // Unlike policies, points are read in certificate order, so index 0 is the one with the full
  // name and the reasons.
  Decoded d(kDistPoints, tlv(0x30, cat({distPoint({full, reasons}), distPoint({relative}), distPoint({issuer}),
                                        distPoint({})})));
  EXPECT_EQ(d.type(), CX509::X509EXT_CRL_DISTRIBUTION_POINTS);
  uint32_t count = 0;
  ASSERT_EQ(d.x.CRLDistributionPointsInfo(&count), 0);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(d.x.DistributionPointName(0, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  uint32_t flags, fullCount, issuerCount, reasonsLength;
  const char16_t* rel = nullptr;
  const uint8_t* why = nullptr;
  ASSERT_EQ(d.x.CRLDistributionPoint(0, &flags, &rel, &why, &fullCount, &issuerCount, &reasonsLength), 0);
  // The flags add up from the fields present: 1 full name, 2 relative name, 4 reasons, 8 issuer.
  // Full name and reasons make 1 + 4 = 5.
  EXPECT_EQ(flags, 5u);
  EXPECT_EQ(fullCount, 1u);
  EXPECT_EQ(toHex(why, reasonsLength), "05 60");
  const char16_t* text;
  uint8_t kind;
  ASSERT_EQ(d.x.DistributionPointName(0, &kind, nullptr, nullptr, &text), 0);
  // The kind is the number in the general name's context tag: 0x86 gives 6, and the directory name
  // 0xA4 below gives 4.
  EXPECT_EQ(kind, 6);
  EXPECT_EQ(utf8(text), "http://a/crl");
  EXPECT_EQ(d.x.DistributionPointName(1, &kind, nullptr, nullptr, &text), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(d.x.CRLIssuer(0, &kind, nullptr, nullptr, &text), VRIQ_ERR_BAD_PARAMETER);
  ASSERT_EQ(d.x.CRLDistributionPoint(1, &flags, &rel, nullptr, &fullCount, &issuerCount), 0);
  EXPECT_EQ(flags, 2u);
  EXPECT_EQ(utf8(rel), "CN=crl");
  ASSERT_EQ(d.x.CRLDistributionPoint(2, &flags, nullptr, nullptr, &fullCount, &issuerCount), 0);
  EXPECT_EQ(flags, 8u);
  EXPECT_EQ(issuerCount, 1u);
  ASSERT_EQ(d.x.CRLIssuer(0, &kind, nullptr, nullptr, &text), 0);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(utf8(text), "CN=ca");
  ASSERT_EQ(d.x.CRLDistributionPoint(3, &flags, nullptr, nullptr, &fullCount, &issuerCount), 0);
  EXPECT_EQ(flags, 0u);
  // Besides failing, this call drops the selection of point 3, which the next check relies on.
  EXPECT_EQ(d.x.CRLDistributionPoint(4, &flags, nullptr, nullptr, &fullCount, &issuerCount), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(d.x.CRLIssuer(0, &kind, nullptr, nullptr, &text), VRIQ_ERR_NO_DATA);  // no point selected
  EXPECT_EQ(d.x.CRLDistributionPointsInfo(nullptr), VRIQ_ERR_BAD_PARAMETER);
}

TEST(X509DistributionPoints, MalformedPointsAreInvalid) {
  // 89 is context tag 9, while general names end at 8. A0 05 86 01 41 claims five octets and holds
  // three.
  const Bytes cases[] = {
      tlv(0x30, distPoint({tlv(0xA0, tlv(0xA0, hex("89 00")))})),            // bad general name
      tlv(0x30, distPoint({tlv(0xA0, tlv(0xA0, {}))})),                      // empty full name
      tlv(0x30, distPoint({tlv(0xA0, tlv(0xA1, hex("30 02 06 00")))})),      // bad relative name
      tlv(0x30, distPoint({tlv(0xA0, hex("A0 05 86 01 41"))})),              // runs past its element
      tlv(0x30, tlv(0x31, hex("81 01 00"))),                                 // not a SEQUENCE
  };
  for (const Bytes& v : cases) {
    Decoded d(kDistPoints, v);
    EXPECT_EQ(d.type(), CX509::X509EXT_INVALID) << toHex(v);
  }
  Decoded none(kDistPoints, hex("30 00"));
  // Starts at a value other than 0 so that the check shows the call wrote the count.
  uint32_t count = 9;
  EXPECT_EQ(none.x.CRLDistributionPointsInfo(&count), 0);
  EXPECT_EQ(count, 0u);
  // With no points at all even index 0 answers VRIQ_ERR_NO_DATA, whereas an index past a filled
  // list is VRIQ_ERR_BAD_PARAMETER.
  EXPECT_EQ(none.x.CRLDistributionPoint(0, nullptr, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
}

// A later walk over the extensions leaves the lists as they were (their texts where they
// were handed out) and drops their selections, as a decode of them anew does.
TEST(X509Policies, AWalkDropsTheSelectionsAndKeepsTheTexts) {
  CertSpec spec;
  spec.extensions = {
      extension(kPolicies, tlv(0x30, policy("2A 04", {qualifier(kCps, tlv(0x16, octets("http://cps")))}))),
      extension(kDistPoints, tlv(0x30, distPoint({tlv(0xA0, tlv(0xA0, tlv(0x86, octets("http://a/crl"))))})))};
  const Bytes der = spec.der();
  CX509 x;
  ASSERT_EQ(x.Decode(der.data(), static_cast<uint32_t>(der.size())), 0);
  const char16_t* policyText = nullptr;
  const char16_t* cpsText = nullptr;
  const char16_t* pointText = nullptr;
  uint32_t count = 0;
  // The lists can be read straight after Decode, with no walk before. These calls leave a policy,
  // a qualifier and a point selected together.
  ASSERT_EQ(x.GetCertificatePolicy(0, &policyText, &count), 0);
  ASSERT_EQ(x.GetPolicyQualifier(0, nullptr, nullptr, nullptr, &cpsText, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(x.CRLDistributionPoint(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(x.DistributionPointName(0, nullptr, nullptr, nullptr, &pointText), 0);

  uint32_t walked = 0;
  for (uint32_t t = x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); t != CX509::X509EXT_NONE;
       t = x.GetNextExtension(nullptr, nullptr, nullptr, nullptr)) {
    EXPECT_NE(t, CX509::X509EXT_INVALID);
    ++walked;
  }
  EXPECT_EQ(walked, 2u);
  EXPECT_EQ(x.GetPolicyQualifier(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_NO_DATA);
  EXPECT_EQ(x.DistributionPointName(0, nullptr, nullptr, nullptr, nullptr), VRIQ_ERR_NO_DATA);
  // These pointers were handed out before the walk and must still show the same texts.
  EXPECT_EQ(utf8(policyText), "{1 2 4}");
  EXPECT_EQ(utf8(cpsText), "http://cps");
  EXPECT_EQ(utf8(pointText), "http://a/crl");
  const char16_t* again = nullptr;
  // Only the selection was lost: the policy can be selected again with its qualifier count intact.
  ASSERT_EQ(x.GetCertificatePolicy(0, &again, &count), 0);
  EXPECT_EQ(utf8(again), "{1 2 4}");
  EXPECT_EQ(count, 1u);
}

}  // namespace
