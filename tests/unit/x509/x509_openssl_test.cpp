// CX509 against libcrypto on the whole corpus: version, serial, names, validity, key,
// signature flag, and every extension the walk decodes.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "../names/text16.h"
#include "corpus.h"
#include "openssl_names.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The expected flags are single bits, one for each of the three older RSA signature algorithms;
// any other algorithm is expected to give 0.
uint32_t expectedSignatureFlag(int nid) {
  switch (nid) {
    case NID_md2WithRSAEncryption: return 1;
    case NID_md5WithRSAEncryption: return 2;
    case NID_sha1WithRSAEncryption: return 4;
    default: return 0;  // deliberately 0 for PKCS#1 sha-2 identifiers
  }
}

// Octets are compared as hex text so that a failed expectation prints both sides readably.
std::string hexOf(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
  return s;
}
// A missing string becomes empty text, so a field that libcrypto lacks agrees with a zero length
// on our side.
std::string hexOf(const ASN1_STRING* s) {
  return s ? hexOf(ASN1_STRING_get0_data(s), ASN1_STRING_length(s)) : std::string();
}

// The text our decoder gives for a general name, from libcrypto's record.
bool expectedGeneralName(const GENERAL_NAME* g, uint8_t* kind, std::u16string* text, bool* hasText) {
  // The result is false only when a directory name has no expected text; callers then have nothing
  // to compare. Kinds without a text form return true with hasText false, which is an expectation
  // of its own: our text must be null.
  int type = 0;
  // libcrypto's type numbers are the context tag numbers of the encoding, 0 to 8, so they compare
  // directly with our kind.
  void* v = GENERAL_NAME_get0_value(g, &type);
  *kind = static_cast<uint8_t>(type);
  *hasText = true;
  text->clear();
  switch (type) {
    case GEN_EMAIL:
    case GEN_DNS:
    case GEN_URI: {
      const ASN1_STRING* s = static_cast<const ASN1_STRING*>(v);
      // Each octet becomes one UTF-16 unit, that is, it is read as Latin-1: E9 gives U+00E9. The
      // data is unsigned, so octets from 0x80 up are not sign-extended.
      for (int i = 0; i < ASN1_STRING_length(s); ++i) *text += ASN1_STRING_get0_data(s)[i];
      return true;
    }
    case GEN_DIRNAME:
      return expectedName(static_cast<const X509_NAME*>(v), text);
    case GEN_IPADD: {
      const ASN1_STRING* s = static_cast<const ASN1_STRING*>(v);
      const unsigned char* p = ASN1_STRING_get0_data(s);
      const int n = ASN1_STRING_length(s);
      char buf[16];
      if (n == 4) {
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
        *text = utf16(buf);
        return true;
      }
      // Any length but four is written as hex groups of two octets. The shift binds tighter than
      // the OR, so 0A 0B gives 0x0A0B, and a last odd octet is printed alone: 0A 0B 0C becomes
      // "a0b:c". No octets give an empty text.
      for (int i = 0; i < n; i += 2) {
        std::snprintf(buf, sizeof buf, i ? ":%x" : "%x", i + 1 < n ? p[i] << 8 | p[i + 1] : p[i]);
        *text += utf16(buf);
      }
      return true;
    }
    case GEN_RID:
      *text = utf16(bracedOid(static_cast<const ASN1_OBJECT*>(v)));
      return true;
    default:
      *hasText = false;
      return true;
  }
}

// Both sides list alternative names in the certificate's order, so one index serves for both. An
// ASSERT leaves only this helper; the caller carries on with its other comparisons.
void compareGeneralNames(const std::string& where, const GENERAL_NAMES* names, const CX509& ours,
                         bool subject) {
  const int n = sk_GENERAL_NAME_num(names);
  EXPECT_EQ(subject ? ours.GetNumberOfSubjectAltNames() : ours.GetNumberOfIssuerAltNames(),
            static_cast<uint32_t>(n))
      << where;
  for (int i = 0; i < n; ++i) {
    // 0xEE is not a valid kind, so an output that was not written shows up in the comparison.
    uint8_t kind = 0xEE;
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    const char16_t* text = nullptr;
    const int32_t rc = subject ? ours.GetSubjectAltName(i, &kind, &value, &length, &text)
                               : ours.GetIssuerAltName(i, &kind, &value, &length, &text);
    ASSERT_EQ(rc, 0) << where;
    uint8_t expectKind;
    std::u16string expectText;
    bool hasText;
    // Without an expected text the name is skipped after its return code has been checked.
    if (!expectedGeneralName(sk_GENERAL_NAME_value(names, i), &expectKind, &expectText, &hasText)) continue;
    EXPECT_EQ(kind, expectKind) << where << " name " << i;
    EXPECT_EQ(text != nullptr, hasText) << where << " name " << i;
    // The line above has already reported a mismatch; this guard only keeps a null text from being
    // converted.
    if (text && hasText) {
      EXPECT_EQ(utf8(text), utf8(expectText)) << where << " name " << i;
    }
  }
}

// Holds copies, because the walk hands out its results through the same variables at each step.
struct Walked {
  uint32_t type;
  std::string oid;
  uint8_t critical;
  Bytes value;
};

std::vector<Walked> walk(CX509& c) {
  std::vector<Walked> out;
  const char16_t* oid;
  uint8_t critical;
  uint32_t length;
  const uint8_t* value;
  // The outputs start uninitialised, so the checks after the loop rely on the first call writing
  // them even when there are no extensions.
  for (uint32_t t = c.GetFirstExtension(&oid, &critical, &length, &value); t != CX509::X509EXT_NONE;
       t = c.GetNextExtension(&oid, &critical, &length, &value)) {
    out.push_back({t, utf8(oid), critical, Bytes(value, value + length)});
  }
  // The call that reports the end must also clear the identifier and the length.
  EXPECT_EQ(oid, nullptr);
  EXPECT_EQ(length, 0u);
  return out;
}

// True only if the extension occurs exactly once and was not refused. With duplicates there is
// nothing to compare: X509_get_ext_d2i returns null for a repeated extension, while our members
// keep the value of a single occurrence.
bool typeWalkedOk(const std::vector<Walked>& w, const char* oidText) {
  int seen = 0;
  bool ok = false;
  for (const Walked& x : w) {
    // The comma joins both steps under the if: the occurrence is counted and its validity noted.
    if (x.oid == oidText) ++seen, ok = x.type != CX509::X509EXT_INVALID;
  }
  return seen == 1 && ok;
}

// These counters gather what the whole corpus exercised. The test checks them at the end, so a
// corpus that lacks a feature fails instead of passing with nothing compared.
uint32_t gDistPointFlagsSeen = 0;
int gNoticeNumbersSeen = 0;
int gExplicitTextsSeen = 0;
int gBmpTextsSeen = 0;

// Texts of policies: a BMPString as libcrypto converts it, any other type read as UTF-8 up
// to a bad sequence.
std::u16string lenientText(const ASN1_STRING* s) {
  if (ASN1_STRING_type(s) == V_ASN1_BMPSTRING) {
    unsigned char* u = nullptr;
    // A negative count means the conversion failed; the expected text is then empty, u is still
    // null, and freeing null is harmless.
    const int n = ASN1_STRING_to_UTF8(&u, s);
    std::u16string text = n >= 0 ? utf16(std::string(reinterpret_cast<char*>(u), n)) : std::u16string();
    OPENSSL_free(u);
    ++gBmpTextsSeen;
    return text;
  }
  const std::string raw(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
  // i is the read position and good the end of the last complete character. For 41 C3 28 the
  // result is "A": C3 calls for a continuation octet and 28 is not one.
  size_t i = 0, good = 0;
  while (i < raw.size()) {
    const unsigned char b = raw[i];
    // The first octet gives the length of the sequence. Stray continuation octets, C0, C1 and
    // anything above F4 give 0 and end the text.
    int n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    // A zero octet or a sequence cut off by the end of the data also stops the reading.
    if (n == 0 || b == 0 || i + n > raw.size()) break;
    bool ok = true;
    // Continuation octets have the form 10xxxxxx, hence the mask C0 and the value 80.
    for (int k = 1; k < n; ++k) ok &= (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
    if (!ok) break;
    i += n;
    good = i;
  }
  return utf16(raw.substr(0, good));
}

void comparePolicies(const std::string& where, const CERTIFICATEPOLICIES* pols, CX509& ours) {
  const int n = sk_POLICYINFO_num(pols);
  ASSERT_EQ(ours.GetNumberOfCertificatePolicies(), static_cast<uint32_t>(n)) << where;
  for (int i = 0; i < n; ++i) {
    const POLICYINFO* pi = sk_POLICYINFO_value(pols, n - 1 - i);  // last policy first
    const char16_t* text;
    uint32_t qcount = 99;
    // This call also selects the policy: GetPolicyQualifier below takes no policy index and works
    // on the one fetched last. The order policy, qualifier, notice number must therefore be kept.
    ASSERT_EQ(ours.GetCertificatePolicy(i, &text, &qcount), 0);
    EXPECT_EQ(utf8(text), bracedOid(pi->policyid)) << where;
    // The qualifiers are optional; a null list counts as zero.
    const int qn = pi->qualifiers ? sk_POLICYQUALINFO_num(pi->qualifiers) : 0;
    ASSERT_EQ(qcount, static_cast<uint32_t>(qn)) << where;
    for (int j = 0; j < qn; ++j) {
      const POLICYQUALINFO* q = sk_POLICYQUALINFO_value(pi->qualifiers, qn - 1 - j);  // last first
      uint32_t kind, cpsLength, orgType, orgLength, numbers, expType, expLength;
      const uint8_t *cps, *org, *exp;
      const char16_t *cpsText, *orgText, *expText;
      // In the same way this selects the qualifier whose notice numbers GetNoticeNumber returns.
      ASSERT_EQ(ours.GetPolicyQualifier(j, &kind, &cpsLength, &cps, &cpsText, &orgType, &orgLength, &org,
                                        &orgText, &numbers, &expType, &expLength, &exp, &expText),
                0);
      const int qnid = OBJ_obj2nid(q->pqualid);
      if (qnid == NID_id_qt_cps) {
        EXPECT_EQ(kind, 1u) << where;
        EXPECT_EQ(hexOf(cps, cpsLength), hexOf(q->d.cpsuri)) << where;
        EXPECT_EQ(utf8(cpsText), utf8(lenientText(q->d.cpsuri))) << where;
        // A CPS qualifier has only its URI, so the user notice checks do not apply.
        continue;
      }
      // Any qualifier other than these two kinds ends the comparison with a failure, because
      // reading the union as a user notice would be wrong.
      ASSERT_EQ(qnid, NID_id_qt_unotice) << where;
      EXPECT_EQ(kind, 2u) << where;
      const USERNOTICE* un = q->d.usernotice;
      if (un->exptext) {
        // The type is reported as the string's tag number: 0x0C UTF8String, 0x1E BMPString, 0x1A
        // VisibleString, and otherwise 0x16, IA5String.
        EXPECT_EQ(expType, static_cast<uint32_t>(ASN1_STRING_type(un->exptext) == V_ASN1_UTF8STRING ? 0x0C
                                                 : ASN1_STRING_type(un->exptext) == V_ASN1_BMPSTRING ? 0x1E
                                                 : ASN1_STRING_type(un->exptext) == V_ASN1_VISIBLESTRING ? 0x1A
                                                                                                       : 0x16))
            << where;
        EXPECT_EQ(hexOf(exp, expLength), hexOf(un->exptext)) << where;
        EXPECT_EQ(utf8(expText), utf8(lenientText(un->exptext))) << where;
        ++gExplicitTextsSeen;
      } else {
        EXPECT_EQ(expText, nullptr) << where;
      }
      // Explicit text and notice reference are independent options. When either is missing, its
      // text must be null, and without a reference the number count must be zero.
      if (un->noticeref) {
        EXPECT_EQ(hexOf(org, orgLength), hexOf(un->noticeref->organization)) << where;
        EXPECT_EQ(utf8(orgText), utf8(lenientText(un->noticeref->organization))) << where;
        const int nn = sk_ASN1_INTEGER_num(un->noticeref->noticenos);
        ASSERT_EQ(numbers, static_cast<uint32_t>(nn)) << where;
        for (int k = 0; k < nn; ++k) {
          const ASN1_INTEGER* v = sk_ASN1_INTEGER_value(un->noticeref->noticenos, nn - 1 - k);  // last first
          uint32_t len;
          const uint8_t* val;
          const char16_t* t;
          ASSERT_EQ(ours.GetNoticeNumber(k, &len, &val, &t), 0);
          // Our side gives the number as decimal text, so libcrypto's integer is turned into text
          // for the comparison.
          EXPECT_EQ(utf8(t), std::to_string(ASN1_INTEGER_get(v))) << where;
          ++gNoticeNumbersSeen;
        }
      } else {
        EXPECT_EQ(orgText, nullptr) << where;
        EXPECT_EQ(numbers, 0u) << where;
      }
    }
  }
}

// Neither accessor takes the index of a distribution point: both refer to the point read last by
// CRLDistributionPoint, so this helper may only run right after that call.
void compareNameList(const std::string& where, const GENERAL_NAMES* names, CX509& ours, bool fullName) {
  const int n = sk_GENERAL_NAME_num(names);
  for (int i = 0; i < n; ++i) {
    uint8_t kind;
    const char16_t* text;
    ASSERT_EQ(fullName ? ours.DistributionPointName(i, &kind, nullptr, nullptr, &text)
                       : ours.CRLIssuer(i, &kind, nullptr, nullptr, &text),
              0)
        << where;
    uint8_t expectKind;
    std::u16string expectText;
    bool hasText;
    // Stricter than the alternative names: here a directory name without an expected text fails
    // the test instead of being skipped.
    ASSERT_TRUE(expectedGeneralName(sk_GENERAL_NAME_value(names, i), &expectKind, &expectText, &hasText));
    EXPECT_EQ(kind, expectKind) << where;
    if (hasText) {
      EXPECT_EQ(utf8(text), utf8(expectText)) << where;
    }
  }
}

void compareDistributionPoints(const std::string& where, const CRL_DIST_POINTS* dps, CX509& ours) {
  const int n = sk_DIST_POINT_num(dps);
  uint32_t count = 0;
  ASSERT_EQ(ours.CRLDistributionPointsInfo(&count), 0);
  ASSERT_EQ(count, static_cast<uint32_t>(n)) << where;
  for (int i = 0; i < n; ++i) {  // in the certificate's order
    const DIST_POINT* dp = sk_DIST_POINT_value(dps, i);
    uint32_t flags, fullCount, issuerCount, reasonsLength = 0;
    const char16_t* relative = nullptr;
    const uint8_t* reasons = nullptr;
    // Selects the point for the name list comparisons further down as well as returning its own
    // fields.
    ASSERT_EQ(ours.CRLDistributionPoint(i, &flags, &relative, &reasons, &fullCount, &issuerCount, &reasonsLength), 0);
    // Built from the fields libcrypto found: 1 full name, 2 name relative to the issuer, 4
    // reasons, 8 CRL issuer. A point with a full name and reasons gives 5.
    uint32_t expectFlags = 0;
    if (dp->distpoint && dp->distpoint->type == 0) {
      expectFlags |= 1;
      EXPECT_EQ(fullCount, static_cast<uint32_t>(sk_GENERAL_NAME_num(dp->distpoint->name.fullname))) << where;
      compareNameList(where, dp->distpoint->name.fullname, ours, true);
    }
    if (dp->distpoint && dp->distpoint->type == 1) {
      expectFlags |= 2;
      // The relative name is a bare set of entries, but expectedName takes an X509_NAME, so a
      // temporary one is filled with them.
      X509_NAME* rdn = X509_NAME_new();
      for (int k = 0; k < sk_X509_NAME_ENTRY_num(dp->distpoint->name.relativename); ++k) {
        // -1 appends the entry and 0 starts a new RDN for it. The entry is copied, so freeing the
        // temporary name leaves dp intact.
        X509_NAME_add_entry(rdn, sk_X509_NAME_ENTRY_value(dp->distpoint->name.relativename, k), -1, 0);
      }
      std::u16string expect;
      ASSERT_TRUE(expectedName(rdn, &expect));
      EXPECT_EQ(utf8(relative), utf8(expect)) << where;
      X509_NAME_free(rdn);
    }
    if (dp->reasons) {
      expectFlags |= 4;
      // The next line skips one octet and subtracts one from an unsigned length, which would wrap
      // around at zero.
      ASSERT_GE(reasonsLength, 1u);
      // Our value still begins with the BIT STRING's unused-bits octet, which libcrypto has
      // already taken off.
      EXPECT_EQ(hexOf(reasons + 1, reasonsLength - 1), hexOf(dp->reasons)) << where;
    }
    if (dp->CRLissuer) {
      expectFlags |= 8;
      EXPECT_EQ(issuerCount, static_cast<uint32_t>(sk_GENERAL_NAME_num(dp->CRLissuer))) << where;
      compareNameList(where, dp->CRLissuer, ours, false);
    }
    EXPECT_EQ(flags, expectFlags) << where;
    // Collects the flags over the whole corpus; the test finally expects all four bits.
    gDistPointFlagsSeen |= flags;
  }
}

std::map<uint32_t, int> gTypesSeen;
std::map<uint8_t, int> gKindsSeen;

void compareExtensions(const std::string& where, X509* x, CX509& ours) {
  // A complete walk comes first. It decodes each extension again, so the accessors compared below
  // hold what the walk left, with the first extension handled last.
  const std::vector<Walked> w = walk(ours);
  for (const Walked& x2 : w) ++gTypesSeen[x2.type];
  for (uint32_t i = 0; i < ours.GetNumberOfSubjectAltNames(); ++i) {
    uint8_t kind;
    if (ours.GetSubjectAltName(i, &kind, nullptr, nullptr, nullptr) == 0) ++gKindsSeen[kind];
  }
  const int count = X509_get_ext_count(x);
  // Must stop on a mismatch, because the loop below indexes w up to libcrypto's count.
  ASSERT_EQ(w.size(), static_cast<size_t>(count)) << where;
  ASSERT_EQ(ours.GetNumberOfExtensions(), static_cast<uint32_t>(count)) << where;
  for (int i = 0; i < count; ++i) {
    const X509_EXTENSION* e = X509_get_ext(x, count - 1 - i);  // the walk runs last-first
    const Walked& got = w[i];
    EXPECT_EQ(got.oid, bracedOid(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(e)))) << where;
    EXPECT_EQ(got.critical, X509_EXTENSION_get_critical(e) ? 1 : 0) << where << " " << got.oid;
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(e));
    EXPECT_EQ(hexOf(got.value.data(), got.value.size()), hexOf(data)) << where;
  }

  int crit = 0;
  if (typeWalkedOk(w, "{2 5 29 15}")) {
    // Each X509_get_ext_d2i call here returns a new object that the block has to free, or null
    // when libcrypto can't decode the value, in which case the comparison is skipped.
    ASN1_BIT_STRING* ku = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x, NID_key_usage, &crit, nullptr));
    if (ku) {
      const int n = ASN1_STRING_length(ku);
      const unsigned char* d = ASN1_STRING_get0_data(ku);
      // The first octet goes in the high byte and a missing octet counts as zero: a single A0
      // gives 0xA000.
      const uint16_t expect = static_cast<uint16_t>((n > 0 ? d[0] << 8 : 0) | (n > 1 ? d[1] : 0));
      EXPECT_EQ(ours.GetKeyUsage(), expect) << where;
      ASN1_BIT_STRING_free(ku);
    }
  }
  if (typeWalkedOk(w, "{2 5 29 19}")) {
    BASIC_CONSTRAINTS* bc =
        static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x, NID_basic_constraints, &crit, nullptr));
    if (bc) {
      const uint8_t* cA;
      const int32_t* path;
      const uint32_t* present;
      ours.GetBasicConstraintsInfo(&cA, &path, &present);
      EXPECT_EQ(*present, 1u);
      // Only the truth of the two values is compared, since ours is an octet from the encoding.
      EXPECT_EQ(*cA != 0, bc->ca != 0) << where;
      // An absent path length is -1 on our side.
      EXPECT_EQ(*path, bc->pathlen ? ASN1_INTEGER_get(bc->pathlen) : -1) << where;
      BASIC_CONSTRAINTS_free(bc);
    }
  }
  if (typeWalkedOk(w, "{2 5 29 14}")) {
    // A get0 result still belongs to the certificate and must not be freed, unlike the decoded
    // objects around it.
    const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x);
    if (ski) {
      EXPECT_EQ(hexOf(ours.GetSubjectKeyIdentifier(), ours.GetSubjectKeyIdentifierLen()), hexOf(ski)) << where;
    }
  }
  if (typeWalkedOk(w, "{2 5 29 35}")) {
    AUTHORITY_KEYID* aki =
        static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(x, NID_authority_key_identifier, &crit, nullptr));
    if (aki) {
      // The key identifier is optional; when it is null, hexOf gives empty text and our length has
      // to be 0.
      EXPECT_EQ(hexOf(ours.GetAuthorityKeyIdentifier(), ours.GetAuthorityKeyIdentifierLen()),
                hexOf(aki->keyid))
          << where;
      AUTHORITY_KEYID_free(aki);
    }
  }
  for (bool subject : {true, false}) {
    if (!typeWalkedOk(w, subject ? "{2 5 29 17}" : "{2 5 29 18}")) continue;
    GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(x, subject ? NID_subject_alt_name : NID_issuer_alt_name, &crit, nullptr));
    if (names) compareGeneralNames(where, names, ours, subject);
    // Outside the if, because freeing a null list is allowed.
    GENERAL_NAMES_free(names);
  }
  if (typeWalkedOk(w, "{2 5 29 37}")) {
    EXTENDED_KEY_USAGE* eku =
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x, NID_ext_key_usage, &crit, nullptr));
    if (eku) {
      const int n = sk_ASN1_OBJECT_num(eku);
      EXPECT_EQ(ours.GetNumberOfExtendedKeyUsages(), static_cast<uint32_t>(n)) << where;
      for (int i = 0; i < n; ++i) {
        const ASN1_OBJECT* o = sk_ASN1_OBJECT_value(eku, n - 1 - i);  // last purpose first
        uint32_t flag = 99;
        const char16_t* text = nullptr;
        ASSERT_EQ(ours.GetExtendedKeyUsage(i, &flag, &text), 0);
        EXPECT_EQ(utf8(text), bracedOid(o)) << where;
        const std::map<int, uint32_t> flags = {
            {NID_anyExtendedKeyUsage, 1}, {NID_server_auth, 2},  {NID_client_auth, 4}, {NID_code_sign, 8},
            {NID_email_protect, 16},      {NID_time_stamp, 32}, {NID_OCSP_sign, 64}};
        // Purposes outside the table are expected to give flag 0 but must still appear with their
        // identifier.
        const auto f = flags.find(OBJ_obj2nid(o));
        EXPECT_EQ(flag, f == flags.end() ? 0u : f->second) << where;
      }
      // Frees the identifiers together with the stack that holds them.
      sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
    }
  }
  if (typeWalkedOk(w, "{1 3 6 1 5 5 7 1 1}")) {
    AUTHORITY_INFO_ACCESS* aia =
        static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(x, NID_info_access, &crit, nullptr));
    if (aia) {
      const int n = sk_ACCESS_DESCRIPTION_num(aia);
      uint32_t count = 0;
      ours.numberOfAuthorityInfoAccess(&count);
      EXPECT_EQ(count, static_cast<uint32_t>(n)) << where;
      for (int i = 0; i < n; ++i) {
        const ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(aia, n - 1 - i);  // last first
        uint32_t method = 99;
        uint8_t kind = 0xEE;
        const uint8_t* value;
        uint32_t length;
        const char16_t* text = nullptr;
        ASSERT_EQ(ours.AuthorityInfoAccessInfo(i, &method, &kind, &value, &length, &text), 0);
        const int nid = OBJ_obj2nid(d->method);
        EXPECT_EQ(method, nid == NID_ad_OCSP ? 1u : nid == NID_ad_ca_issuers ? 2u : 0u) << where;
        uint8_t expectKind;
        std::u16string expectText;
        bool hasText;
        if (expectedGeneralName(d->location, &expectKind, &expectText, &hasText)) {
          EXPECT_EQ(kind, expectKind) << where;
          // The text is compared only when both sides have one; a missing text on our side is not
          // reported here.
          if (hasText && text) {
            EXPECT_EQ(utf8(text), utf8(expectText)) << where;
          }
        }
      }
      AUTHORITY_INFO_ACCESS_free(aia);
    }
  }
  if (typeWalkedOk(w, "{2 5 29 31}")) {
    CRL_DIST_POINTS* dps = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(x, NID_crl_distribution_points, &crit, nullptr));
    if (dps) compareDistributionPoints(where, dps, ours);
    CRL_DIST_POINTS_free(dps);
  }
  if (typeWalkedOk(w, "{2 5 29 32}")) {
    CERTIFICATEPOLICIES* pols = static_cast<CERTIFICATEPOLICIES*>(X509_get_ext_d2i(x, NID_certificate_policies, &crit, nullptr));
    if (pols) comparePolicies(where, pols, ours);
    CERTIFICATEPOLICIES_free(pols);
  }
  bool noCheck = false;
  // Goes by the walked types without asking for a single occurrence, since any such extension sets
  // the flag.
  for (const Walked& x2 : w) noCheck |= x2.type == CX509::X509EXT_OCSP_NOCHECK;
  EXPECT_EQ(ours.GetOCSPNoCheck(), noCheck ? 1u : 0u) << where;
}

void compareOne(const CorpusCert& c, CX509& ours) {
  const std::string& where = c.path;
  // d2i_X509 moves the pointer it is given past the data it read, so it gets a copy.
  const unsigned char* p = c.der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(c.der.size()));
  ASSERT_NE(x, nullptr) << where;
  std::u16string issuer, subject;
  // Names are rendered before our decoder runs because they decide the outcome: a name with no
  // expected text must make Decode refuse the certificate. If the issuer already fails, the
  // subject is not tried.
  const bool namesOk = expectedName(X509_get_issuer_name(x), &issuer) &&
                       expectedName(X509_get_subject_name(x), &subject);
  const int32_t rc = ours.Decode(c.der.data(), static_cast<uint32_t>(c.der.size()));
  if (!namesOk) {
    EXPECT_EQ(rc, VRIQ_ERR_DECODE) << where;
    X509_free(x);
    return;
  }
  ASSERT_EQ(rc, 0) << where;

  // libcrypto returns the encoded number, which is 2 for v3; ours counts from one and gives 0
  // above 3.
  const long v = X509_get_version(x) + 1;
  EXPECT_EQ(ours.GetVersion(), v <= 3 ? static_cast<uint32_t>(v) : 0u) << where;
  const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
  unsigned char* serialDer = nullptr;
  const int serialLen = i2d_ASN1_INTEGER(serial, &serialDer);
  // Contents of the encoded INTEGER, as our accessor gives them.
  const int hdr = serialDer[1] & 0x80 ? 2 + (serialDer[1] & 0x7F) : 2;
  EXPECT_EQ(hexOf(ours.GetSerialNumber(), ours.GetSerialNumberLen()),
            hexOf(serialDer + hdr, serialLen - hdr))
      << where;
  OPENSSL_free(serialDer);

  EXPECT_EQ(utf8(ours.GetIssuerName()), utf8(issuer)) << where;
  EXPECT_EQ(utf8(ours.GetSubjectName()), utf8(subject)) << where;
  EXPECT_EQ(*ours.GetStartTime(), expectedSeconds(X509_get0_notBefore(x))) << where;
  EXPECT_EQ(*ours.GetEndTime(), expectedSeconds(X509_get0_notAfter(x))) << where;

  EVP_PKEY* key = X509_get0_pubkey(x);
  // The key is null when libcrypto can't decode it; type and size are then expected to be 0, as
  // for a key that is not RSA.
  const bool rsa = key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
  EXPECT_EQ(ours.GetPublicKeyAlgorithmType(), rsa ? 1u : 0u) << where;
  EXPECT_EQ(ours.GetKeySize(), rsa ? static_cast<uint32_t>(EVP_PKEY_get_bits(key)) : 0u) << where;
  const X509_ALGOR* keyAlg = nullptr;
  // Reads the algorithm from the key structure itself, so the identifier can be compared even when
  // the key could not be decoded.
  X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, const_cast<X509_ALGOR**>(&keyAlg), X509_get_X509_PUBKEY(x));
  const ASN1_OBJECT* keyOid = nullptr;
  X509_ALGOR_get0(&keyOid, nullptr, nullptr, keyAlg);
  EXPECT_EQ(utf8(ours.GetPublicKeyAlgorithmOID()), bracedOid(keyOid)) << where;

  const ASN1_BIT_STRING* sig = nullptr;
  const X509_ALGOR* sigAlg = nullptr;
  X509_get0_signature(&sig, &sigAlg, x);
  EXPECT_EQ(hexOf(ours.GetSignature(), ours.GetSignatureLen()), hexOf(sig)) << where;
  const ASN1_OBJECT* sigOid = nullptr;
  X509_ALGOR_get0(&sigOid, nullptr, nullptr, sigAlg);
  EXPECT_EQ(utf8(ours.GetSignatureKeyAlgorithmOID()), bracedOid(sigOid)) << where;
  EXPECT_EQ(ours.GetSignatureAlgorithmType(), expectedSignatureFlag(OBJ_obj2nid(sigOid))) << where;

  unsigned char* tbs = nullptr;
  // This call encodes the structure afresh instead of returning the original octets. For a
  // certificate that isn't strict DER the length can differ, so the contents are compared only
  // when the lengths agree.
  const int tbsLen = i2d_re_X509_tbs(x, &tbs);
  if (tbsLen > 0 && static_cast<uint32_t>(tbsLen) == ours.GetUnsignedCertificateLen()) {
    EXPECT_EQ(std::memcmp(tbs, ours.GetUnsignedCertificate(), tbsLen), 0) << where;
  }
  OPENSSL_free(tbs);

  compareExtensions(where, x, ours);
  X509_free(x);
}

TEST(X509Oracle, WholeCorpusAgreesWithLibcrypto) {
  const std::vector<CorpusCert> corpus = loadCorpus();
  // Guards against a corpus that is missing or only partly loaded, on which the loop would prove
  // little or nothing.
  ASSERT_GT(corpus.size(), 500u) << "roots, PKITS and fixtures expected";
  CX509 reused;  // one object for all: each decode replaces the last
  for (const CorpusCert& c : corpus) {
    SCOPED_TRACE(c.path);
    compareOne(c, reused);
    // The same certificate is decoded again in a new object. If only the reused object fails,
    // something from an earlier certificate was left behind in it.
    CX509 fresh;
    compareOne(c, fresh);
  }
  // The corpus reaches every extension type and every general-name kind with a text.
  for (uint32_t t = 1; t <= 28; ++t) EXPECT_GT(gTypesSeen[t], 0) << "extension type " << t;
  // Kinds 3 and 5 are not demanded of the corpus.
  for (uint8_t k : {0, 1, 2, 4, 6, 7, 8}) EXPECT_GT(gKindsSeen[k], 0) << "general name kind " << int(k);
  // All four distribution point flags together: 1 + 2 + 4 + 8.
  EXPECT_EQ(gDistPointFlagsSeen, 15u);
  EXPECT_GT(gNoticeNumbersSeen, 0);
  EXPECT_GT(gExplicitTextsSeen, 0);
  EXPECT_GT(gBmpTextsSeen, 0);
}

}  // namespace
