// CX509::DecodeCRL against libcrypto's d2i_X509_CRL on the whole CRL corpus: issuer text,
// version, update times, entries (serials, revocation times, reasons, invalidity dates),
// CRL numbers, delta indicators, issuing distribution points, signature flag, and every
// extension identifier and critical flag, in our last-first order.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "crl_corpus.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Contents octets of an INTEGER or ENUMERATED as DER writes them.
Bytes integerContents(const ASN1_INTEGER* v) {
  // Encoding the value again brings back the leading zero octet that libcrypto drops from its
  // stored form: a value of 0x80 is held as 80 but has the DER contents 00 80. i2d allocates der
  // because the pointer starts null, so it is freed here.
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER*>(v), &der);
  Bytes out;
  // Tag and length take at least two octets, so a result of 2 or less has no contents. That also
  // covers the negative or zero results of a failed encoding, and the function then returns an
  // empty vector.
  if (n > 2) {
    QASN1_entryBlock slot{};
    // The slot points at the contents inside der, so they must be copied out before der is freed.
    if (QASN1_decodeBERPtrLen(der, static_cast<uint32_t>(n), &slot) == 0) out.assign(slot.data, slot.data + slot.length);
  }
  OPENSSL_free(der);
  return out;
}

// Gives the flag our decoder should report for a signature NID. Whatever is not listed gives 0,
// including NID_undef for an identifier libcrypto does not know.
uint32_t expectedFlag(int nid) {
  switch (nid) {
    case NID_md2WithRSAEncryption: return 1;
    case NID_md5WithRSAEncryption: return 2;
    case NID_sha1WithRSAEncryption: return 4;
    default: return 0;  // deliberately 0 for the PKCS#1 sha-2 identifiers
  }
}

// The last extension with nid among `count` got by `get` (our accessors take the last one
// of the CRL, libcrypto's refuse duplicates).
template <class Get>
void* lastExtension(int count, Get get, int nid) {
  // Walks from the end, so the first match is the last extension with that nid. The decoded value
  // is newly allocated and the caller frees it with the function for its type. Null means that the
  // extension is absent or that libcrypto could not decode it.
  for (int i = count - 1; i >= 0; --i) {
    X509_EXTENSION* e = get(i);
    if (OBJ_obj2nid(X509_EXTENSION_get_object(e)) == nid) return X509V3_EXT_d2i(e);
  }
  return nullptr;
}

void compareExtensionList(const std::string& where, const STACK_OF(X509_EXTENSION)* exts, CX509& ours,
                          uint32_t ourCount, bool entry) {
  // sk_X509_EXTENSION_num gives -1 for a null stack, so a missing list is turned into a count of 0
  // first. The ASSERT macros here leave only this helper; the calling test goes on with its next
  // check.
  const int n = exts ? sk_X509_EXTENSION_num(exts) : 0;
  ASSERT_EQ(ourCount, static_cast<uint32_t>(n)) << where;
  for (int i = 0; i < n; ++i) {
    // Our index i is libcrypto's n - 1 - i: with three extensions, our 0, 1 and 2 are its 2, 1 and
    // 0.
    const X509_EXTENSION* e = sk_X509_EXTENSION_value(exts, n - 1 - i);
    CX509::ExtensionType type;
    const char16_t* text = nullptr;
    // 9 is neither of the two expected values, so a critical flag that is never written fails the
    // comparison.
    uint8_t critical = 9;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    // For an entry's extensions i counts within the entry chosen by the last CRLEntryInfo call, so
    // the caller must have made that call before coming here.
    const int32_t rc = entry ? ours.CRLEntryExtensionInfo(i, &type, &text, &critical, &length, &data)
                             : ours.CRLExtensionInfo(i, &type, &text, &critical, &length, &data);
    ASSERT_EQ(rc, 0) << where << " extension " << i;
    EXPECT_EQ(utf8(text), bracedOid(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(e)))) << where;
    EXPECT_EQ(critical, X509_EXTENSION_get_critical(e) ? 1 : 0) << where;
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(e));
    // The two accessors give different data: for an entry it is the contents of the extnValue
    // octet string, for the CRL it is the complete encoded Extension with identifier and critical
    // flag.
    if (entry) {
      EXPECT_EQ(Bytes(data, data + length),
                Bytes(ASN1_STRING_get0_data(value), ASN1_STRING_get0_data(value) + ASN1_STRING_length(value)))
          << where;
    } else {
      unsigned char* der = nullptr;
      const int dn = i2d_X509_EXTENSION(const_cast<X509_EXTENSION*>(e), &der);
      EXPECT_EQ(Bytes(data, data + length), Bytes(der, der + dn)) << where;  // the whole Extension
      OPENSSL_free(der);
    }
  }
}

void compareIssuingDistPoint(const std::string& where, X509_CRL* crl, CX509& ours) {
  ISSUING_DIST_POINT* idp = static_cast<ISSUING_DIST_POINT*>(lastExtension(
      X509_CRL_get_ext_count(crl), [&](int i) { return X509_CRL_get_ext(crl, i); }, NID_issuing_distribution_point));
  uint8_t kind = 0xEE;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  const char16_t* text = nullptr;
  const char16_t* relative = nullptr;
  // All four start as true, so the checks for false below also prove that the call wrote them.
  bool user = true, ca = true, reasons = true, indirect = true;
  const int32_t rc =
      ours.IssuingDistPtInfo(&kind, &value, &length, &text, &relative, &user, &ca, &reasons, &indirect);
  // Three outcomes are told apart. A CRL without extensions gives VRIQ_ERR_NO_DATA. One with
  // extensions but no issuing distribution point gives 0 with null texts and false flags.
  // Otherwise the fields are compared one by one.
  if (X509_CRL_get_ext_count(crl) == 0) {
    EXPECT_EQ(rc, VRIQ_ERR_NO_DATA) << where;
    return;
  }
  ASSERT_EQ(rc, 0) << where;
  if (idp == nullptr) {
    EXPECT_EQ(text, nullptr) << where;
    EXPECT_EQ(relative, nullptr) << where;
    EXPECT_FALSE(user || ca || reasons || indirect) << where;
    return;
  }
  // Our flags follow the presence of the field and libcrypto's its BOOLEAN, so these lines agree
  // only while no CRL in the corpus encodes an explicit FALSE.
  EXPECT_EQ(user, idp->onlyuser > 0) << where;
  EXPECT_EQ(ca, idp->onlyCA > 0) << where;
  EXPECT_EQ(reasons, idp->onlysomereasons != nullptr) << where;
  EXPECT_EQ(indirect, idp->indirectCRL > 0) << where;
  if (idp->distpoint == nullptr) {
    EXPECT_EQ(value, nullptr) << where;
    EXPECT_EQ(relative, nullptr) << where;
  } else if (idp->distpoint->type == 0) {
    // Type 0 is the fullName choice, a list of general names, of which only the first is compared.
    // The other choice, a name relative to the CRL issuer, is handled in the last branch.
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(idp->distpoint->name.fullname, 0);
    int gtype = 0;
    void* gv = GENERAL_NAME_get0_value(g, &gtype);
    EXPECT_EQ(kind, gtype) << where;
    // These three kinds are plain strings, so their octets can be compared with our text directly.
    // A directory name needs the dotted name text, and for other kinds only the kind is checked.
    if (gtype == GEN_URI || gtype == GEN_DNS || gtype == GEN_EMAIL) {
      const ASN1_STRING* s = static_cast<const ASN1_STRING*>(gv);
      EXPECT_EQ(utf8(text), std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                        ASN1_STRING_length(s)))
          << where;
    } else if (gtype == GEN_DIRNAME) {
      std::u16string expect;
      // A false return means there is no expected text to hold ours against, so the comparison is
      // left out instead of failing.
      if (expectedName(static_cast<const X509_NAME*>(gv), &expect)) {
        EXPECT_EQ(utf8(text), utf8(expect)) << where;
      }
    }
    EXPECT_EQ(relative, nullptr) << where;
  } else {
    std::u16string expect;
    bool ok = true;
    const STACK_OF(X509_NAME_ENTRY)* rdn = idp->distpoint->name.relativename;
    for (int i = 0; i < sk_X509_NAME_ENTRY_num(rdn); ++i) {
      std::u16string one;
      // Once one attribute has no expected text, ok stays false and the rest are not converted.
      // The separator goes before each attribute but the first, so two of them give the form
      // "A=x.B=y".
      ok = ok && expectedAttribute(sk_X509_NAME_ENTRY_value(rdn, i), &one);
      if (i) expect += u'.';
      expect += one;
    }
    // The text has to be there even when its wording cannot be compared.
    ASSERT_NE(relative, nullptr) << where;
    if (ok) {
      EXPECT_EQ(utf8(relative), utf8(expect)) << where;
    }
  }
  // Frees the copy that lastExtension decoded. The earlier returns are taken with idp null, so
  // there is nothing to free on them.
  ISSUING_DIST_POINT_free(idp);
}

// Shared by the CRL number and the delta indicator. The caller makes the call to our decoder and
// passes its rc and outputs; this function finds the same extension through libcrypto and
// compares.
void compareInteger(const std::string& where, X509_CRL* crl, int nid, int32_t rc, uint32_t length,
                    const uint8_t* data) {
  ASN1_INTEGER* v = static_cast<ASN1_INTEGER*>(
      lastExtension(X509_CRL_get_ext_count(crl), [&](int i) { return X509_CRL_get_ext(crl, i); }, nid));
  if (X509_CRL_get_ext_count(crl) == 0) {
    EXPECT_EQ(rc, VRIQ_ERR_NO_DATA) << where;
  } else {
    // Asking for an extension the CRL lacks is no error as long as it has some other extension:
    // the answer is 0 with a length of 0, which matches the empty vector.
    EXPECT_EQ(rc, 0) << where;
    EXPECT_EQ(Bytes(data, data + length), v ? integerContents(v) : Bytes{}) << where;
  }
  ASN1_INTEGER_free(v);
}

void compareEntries(const std::string& where, X509_CRL* crl, CX509& ours, uint32_t count) {
  STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl);
  const int n = sk_X509_REVOKED_num(revoked);
  // The stack is null when the CRL has no list of revoked certificates, and its count is then -1,
  // which has to be compared as 0.
  ASSERT_EQ(count, static_cast<uint32_t>(n < 0 ? 0 : n)) << where;
  for (int i = 0; i < n; ++i) {
    // libcrypto sorts its entries only when asked; the stack is in the CRL's order.
    X509_REVOKED* r = sk_X509_REVOKED_value(revoked, n - 1 - i);
    const std::string at = where + " entry " + std::to_string(i);
    const uint8_t* serial = nullptr;
    uint32_t serialLength = 0;
    const struct tm* when = nullptr;
    const int32_t* seconds = nullptr;
    uint32_t extCount = 0;
    // This call also chooses the entry that the extension, reason code and invalidity date calls
    // below speak of, as none of them takes an entry index. It must stay first in the loop.
    ASSERT_EQ(ours.CRLEntryInfo(i, &serial, &serialLength, &when, &seconds, &extCount), 0) << at;
    EXPECT_EQ(Bytes(serial, serial + serialLength), integerContents(X509_REVOKED_get0_serialNumber(r))) << at;
    EXPECT_EQ(*seconds, expectedSeconds(X509_REVOKED_get0_revocationDate(r))) << at;
    compareExtensionList(at, X509_REVOKED_get0_extensions(r), ours, extCount, true);

    // Wraps the access to this entry's extensions so that lastExtension can serve entries and
    // whole CRLs alike.
    auto get = [&](int k) { return X509_REVOKED_get_ext(r, k); };
    ASN1_ENUMERATED* reason = static_cast<ASN1_ENUMERATED*>(lastExtension(X509_REVOKED_get_ext_count(r), get, NID_crl_reason));
    uint32_t ourReason = 99;
    const int32_t reasonRc = ours.CRLReasonCodeInfo(&ourReason);
    if (reason == nullptr) {
      // Only failure is required here, not a particular code.
      EXPECT_NE(reasonRc, 0) << at;
    } else {
      ASSERT_EQ(reasonRc, 0) << at;
      // The whole value must match, and libcrypto's is widened or narrowed to our unsigned type.
      // Reason codes of more than one octet, where the two decoders part, have a test of their
      // own.
      EXPECT_EQ(ourReason, static_cast<uint32_t>(ASN1_ENUMERATED_get(reason))) << at;
    }
    ASN1_ENUMERATED_free(reason);

    ASN1_GENERALIZEDTIME* invalidity =
        static_cast<ASN1_GENERALIZEDTIME*>(lastExtension(X509_REVOKED_get_ext_count(r), get, NID_invalidity_date));
    const struct tm* itm = nullptr;
    const int32_t* isec = nullptr;
    const int32_t invRc = ours.CRLInvalidityDateInfo(&itm, &isec);
    if (invalidity == nullptr) {
      EXPECT_NE(invRc, 0) << at;
    } else {
      // Has to be an ASSERT, since isec is still null after a failed call and is dereferenced on
      // the next line.
      ASSERT_EQ(invRc, 0) << at;
      EXPECT_EQ(*isec, expectedSeconds(invalidity)) << at;
    }
    ASN1_GENERALIZEDTIME_free(invalidity);
  }
  // The index count is the first one past the end. An empty CRL answers VRIQ_ERR_NO_DATA there and
  // a filled one VRIQ_ERR_BAD_PARAMETER.
  EXPECT_EQ(ours.CRLEntryInfo(count, nullptr, nullptr, nullptr, nullptr, nullptr),
            count == 0 ? VRIQ_ERR_NO_DATA : VRIQ_ERR_BAD_PARAMETER)
      << where;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

TEST(CrlOpenSsl, WholeCorpusAgrees) {
  const std::vector<CorpusCert> corpus = loadCrlCorpus();
  // Without this lower bound, a corpus that was not found or only partly loaded would let the loop
  // pass with little or nothing compared.
  ASSERT_GT(corpus.size(), 180u);  // PKITS alone has 173 CRLs
  for (const CorpusCert& c : corpus) {
    const std::string where = baseName(c.path);
    const unsigned char* p = c.der.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(c.der.size()));
    CX509 ours;
    const uint8_t* tbs = nullptr;
    // flag and version start at 99, a value neither is expected to take, so an output that was not
    // written shows up as a mismatch.
    uint32_t tbsLength = 0, flag = 99, signatureLength = 0, version = 99, entries = 0, extensions = 0;
    const char16_t* algorithm = nullptr;
    const uint8_t* signature = nullptr;
    const char16_t* issuer = nullptr;
    const struct tm* thisTm = nullptr;
    const struct tm* nextTm = nullptr;
    const int32_t* thisSeconds = nullptr;
    const int32_t* nextSeconds = nullptr;
    const int32_t rc = ours.DecodeCRL(c.der.data(), static_cast<uint32_t>(c.der.size()), &tbs, &tbsLength, &flag,
                                      &algorithm, &signature, &signatureLength, &version, &issuer, &thisTm,
                                      &thisSeconds, &nextTm, &nextSeconds, &entries, &extensions);
    // What libcrypto refuses our decoder must refuse too. There is no CRL to compare or free in
    // that case, so the loop goes straight on.
    if (crl == nullptr) {
      EXPECT_NE(rc, 0) << where << " is refused by libcrypto only";
      continue;
    }
    ASSERT_EQ(rc, 0) << where;
    const long v = X509_CRL_get_version(crl);
    // libcrypto returns the encoded number, ours the version it stands for: 0 becomes 1, 1 becomes
    // 2, and anything higher becomes 0.
    EXPECT_EQ(version, v <= 1 ? static_cast<uint32_t>(v + 1) : 0u) << where;
    EXPECT_EQ(flag, expectedFlag(X509_CRL_get_signature_nid(crl))) << where;
    const X509_ALGOR* alg = nullptr;
    X509_CRL_get0_signature(crl, nullptr, &alg);
    const ASN1_OBJECT* algOid = nullptr;
    X509_ALGOR_get0(&algOid, nullptr, nullptr, alg);
    EXPECT_EQ(utf8(algorithm), bracedOid(algOid)) << where;
    const ASN1_BIT_STRING* sig = nullptr;
    X509_CRL_get0_signature(crl, &sig, nullptr);
    // libcrypto's data for a BIT STRING leaves out the octet that counts unused bits, so ours must
    // leave it out as well. The get0 calls lend pointers into crl, which must not be freed.
    EXPECT_EQ(Bytes(signature, signature + signatureLength),
              Bytes(ASN1_STRING_get0_data(sig), ASN1_STRING_get0_data(sig) + ASN1_STRING_length(sig)))
        << where;
    unsigned char* tbsDer = nullptr;
    // This encodes the signed part afresh instead of returning the octets read, so the comparison
    // also relies on the corpus being in DER.
    const int tbsN = i2d_re_X509_CRL_tbs(crl, &tbsDer);
    EXPECT_EQ(Bytes(tbs, tbs + tbsLength), Bytes(tbsDer, tbsDer + tbsN)) << where;
    OPENSSL_free(tbsDer);

    std::u16string expectIssuer;
    if (expectedName(X509_CRL_get_issuer(crl), &expectIssuer)) {
      EXPECT_EQ(utf8(issuer), utf8(expectIssuer)) << where;
    }
    EXPECT_EQ(*thisSeconds, expectedSeconds(X509_CRL_get0_lastUpdate(crl))) << where;
    EXPECT_EQ(*nextSeconds, expectedSeconds(X509_CRL_get0_nextUpdate(crl))) << where;
    // nextUpdate is optional. When it is absent our decoder still gives a time structure, with a
    // year field of 0, and not a null pointer.
    if (X509_CRL_get0_nextUpdate(crl) == nullptr) {
      EXPECT_EQ(nextTm->tm_year, 0) << where;
    }

    compareExtensionList(where, X509_CRL_get0_extensions(crl), ours, extensions, false);
    // A length of 7 and a pointer into the signed part are stale values on purpose. If the call
    // left them alone for a missing extension, seven octets would be compared with none and the
    // check would fail. They are set again before the second call for the same reason.
    uint32_t length = 7;
    const uint8_t* data = tbs;
    int32_t numberRc = ours.CRLNumberInfo(&length, &data);
    compareInteger(where + " number", crl, NID_crl_number, numberRc, length, data);
    length = 7;
    data = tbs;
    numberRc = ours.DeltaCRLIndicatorInfo(&length, &data);
    compareInteger(where + " delta", crl, NID_delta_crl, numberRc, length, data);
    compareIssuingDistPoint(where, crl, ours);
    compareEntries(where, crl, ours, entries);
    X509_CRL_free(crl);
  }
}

}  // namespace
