/*
 * Builds and signs X.509 v3 certificates from parsed request fields. issueCertificate picks the
 * digest, fills in the head, adds the extensions and signs last, and hands over the certificate
 * only when every step worked. Small converters turn the extension records into OpenSSL objects
 * and answer malformed input with VRIQ_ERR_BAD_PARAMETER, while allocation or encoding failures
 * give VRIQ_ERR_FAILURE. The order matters: key identifiers need the public key set in the head,
 * and the caller's own extensions are checked against those already added.
 */
#include "services/ca/cert_issue.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <set>

#include "services/ca/name_text.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr uint32_t kDefaultFlags = 1;
constexpr uint32_t kCaFlag = 0x100;
// Bit n of the key usage extension is 0x8000 >> n here: keyCertSign is bit 5 (0x0400) and cRLSign
// bit 6 (0x0200), together 0x0600.
constexpr uint16_t kCaKeyUsage = 0x0600;          // keyCertSign, cRLSign
constexpr uint16_t kEndEntityKeyUsage = 0xA000;   // digitalSignature, keyEncipherment

using p::AuthorityKeyIdPtr;
using p::BasicConstraintsPtr;
using p::DistPointsPtr;
using p::GeneralNamePtr;
using p::GeneralNamesPtr;
using p::Asn1BitStringPtr;
using p::Asn1Ia5StringPtr;

// Flag word 1 with no value asks for the default of the certificate's kind. An empty value with
// other flags is a separate case, which for key usage means no extension.
bool isDefault(const ExtensionRecord& r) { return r.flags == kDefaultFlags && r.value.size == 0; }

// 0 and whether the certificate gets a key usage, with its two octets.
int32_t keyUsageOf(const ExtensionRecord& r, CertificateKind kind, uint16_t& bits) {
  if (isDefault(r)) {
    bits = kind == CertificateKind::kAuthority ? kCaKeyUsage : kEndEntityKeyUsage;
    return 0;
  }
  if (r.value.size == 0) {
    bits = 0;
    return 0;
  }
  if (r.value.size != 2) return VRIQ_ERR_BAD_PARAMETER;
  // Low octet first: 00 A0 gives 0xA000, digitalSignature and keyEncipherment.
  bits = uint16_t(r.value.data[0] | r.value.data[1] << 8);  // the wire's u16
  return 0;
}

int32_t isAuthority(const ExtensionRecord& r, CertificateKind kind, bool& ca) {
  if (isDefault(r)) {
    ca = kind == CertificateKind::kAuthority;
    return 0;
  }
  if (r.value.size > 4) return VRIQ_ERR_BAD_PARAMETER;
  uint32_t word = 0;
  // High octet first, so 01 00 and 00 00 01 00 both give 0x100 and make a CA. The same bit in the
  // record's flags does so without a value.
  for (size_t i = 0; i < r.value.size; ++i) word = word << 8 | r.value.data[i];
  ca = ((r.flags | word) & kCaFlag) != 0;
  return 0;
}

// IA5 text from 16-bit units; a terminating zero unit the length counts is dropped.
int32_t ia5Of(const ByteView& v, Asn1Ia5StringPtr& out) {
  if (v.size % 2) return VRIQ_ERR_BAD_PARAMETER;
  std::string text;
  for (size_t i = 0; i < v.size; i += 2) {
    uint16_t unit = uint16_t(v.data[i] | v.data[i + 1] << 8);
    // 61 00 62 00 00 00 gives "ab". A zero unit anywhere else is refused, so a name is not
    // silently cut short.
    if (unit == 0 && i + 2 == v.size) break;
    if (unit == 0 || unit >= 0x80) return VRIQ_ERR_BAD_PARAMETER;
    text.push_back(char(unit));
  }
  if (text.empty()) return VRIQ_ERR_BAD_PARAMETER;
  Asn1Ia5StringPtr s(ASN1_IA5STRING_new());
  if (!s || ASN1_STRING_set(s.get(), text.data(), int(text.size())) != 1) return VRIQ_ERR_FAILURE;
  out = std::move(s);
  return 0;
}

// Unlike ia5Of, this stops at the first zero unit and ignores a lone last octet; generalName
// refuses odd sizes before calling it.
std::u16string unitsOf(const ByteView& v) {
  std::u16string s;
  for (size_t i = 0; i + 1 < v.size; i += 2) {
    char16_t unit = char16_t(v.data[i] | v.data[i + 1] << 8);
    if (unit == 0) break;
    s.push_back(unit);
  }
  return s;
}

// An object identifier, its DER as given or its contents alone.
ASN1_OBJECT* objectOf(const uint8_t* der, size_t size) {
  const unsigned char* q = der;
  ASN1_OBJECT* oid = d2i_ASN1_OBJECT(nullptr, &q, long(size));
  // d2i stops after one object, so q shows whether octets were left over.
  if (oid && q != der + size) {
    ASN1_OBJECT_free(oid);
    oid = nullptr;
  }
  return oid;
}

int32_t registeredId(const ByteView& v, GENERAL_NAME* name) {
  // Input that starts with the OBJECT IDENTIFIER tag is tried as whole DER first. Failing that,
  // the octets are wrapped as contents: 55 04 03 becomes 06 03 55 04 03, which is 2.5.4.3. Staying
  // below 128 keeps the length in one octet.
  ASN1_OBJECT* oid = v.size > 2 && v.data[0] == V_ASN1_OBJECT ? objectOf(v.data, v.size) : nullptr;
  if (!oid && v.size > 0 && v.size < 128) {
    std::vector<uint8_t> der{uint8_t(V_ASN1_OBJECT), uint8_t(v.size)};
    der.insert(der.end(), v.data, v.data + v.size);
    oid = objectOf(der.data(), der.size());
  }
  if (!oid) return VRIQ_ERR_BAD_PARAMETER;
  GENERAL_NAME_set0_value(name, GEN_RID, oid);
  return 0;
}

int32_t generalName(const AltName& a, GeneralNamePtr& out) {
  if (a.type == GEN_OTHERNAME || a.type == GEN_X400 || a.type == GEN_EDIPARTY) {
    const unsigned char* q = a.value.data;
    GeneralNamePtr n(d2i_GENERAL_NAME(nullptr, &q, long(a.value.size)));
    // These three types arrive as a whole encoded GeneralName, whose own tag has to agree with the
    // type in the record.
    if (!n || q != a.value.data + a.value.size || n->type != a.type) return VRIQ_ERR_BAD_PARAMETER;
    out = std::move(n);
    return 0;
  }
  GeneralNamePtr n(GENERAL_NAME_new());
  if (!n) return VRIQ_ERR_FAILURE;
  int32_t rc = 0;
  if (a.type == GEN_EMAIL || a.type == GEN_DNS || a.type == GEN_URI) {
    Asn1Ia5StringPtr text;
    rc = ia5Of(a.value, text);
    // set0 takes the object over without a copy, hence release(); otherwise text and n would both
    // free it.
    if (rc == 0) GENERAL_NAME_set0_value(n.get(), a.type, text.release());
  } else if (a.type == GEN_DIRNAME) {
    if (a.value.size % 2) return VRIQ_ERR_BAD_PARAMETER;
    p::X509NamePtr dn;
    rc = encodeDottedName(unitsOf(a.value), dn);
    if (rc == 0) GENERAL_NAME_set0_value(n.get(), GEN_DIRNAME, dn.release());
  } else if (a.type == GEN_IPADD) {
    // One IPv4 or IPv6 address. The longer address-and-mask form belongs to name constraints, not
    // to alternative names.
    if (a.value.size != 4 && a.value.size != 16) return VRIQ_ERR_BAD_PARAMETER;
    p::Asn1OctetStringPtr ip(ASN1_OCTET_STRING_new());
    if (!ip || ASN1_OCTET_STRING_set(ip.get(), a.value.data, int(a.value.size)) != 1) return VRIQ_ERR_FAILURE;
    GENERAL_NAME_set0_value(n.get(), GEN_IPADD, ip.release());
  } else {
    // Any type not handled above lands here and is encoded as a registered ID.
    rc = registeredId(a.value, n.get());
  }
  if (rc == 0) out = std::move(n);
  return rc;
}

int32_t altNamesOf(const ExtensionRecord& r, GeneralNamesPtr& out) {
  // Not an error: out stays null, which addExtensions reads as no alternative names. A block with
  // zero names ends the same way, so no empty sequence is encoded.
  if (r.value.size == 0) return 0;
  std::vector<AltName> names;
  int32_t rc = parseAltNameBlock(r.value, names);
  if (rc != 0) return rc;
  GeneralNamesPtr all(GENERAL_NAMES_new());
  if (!all) return VRIQ_ERR_FAILURE;
  for (const AltName& a : names) {
    GeneralNamePtr n;
    rc = generalName(a, n);
    if (rc != 0) return rc;
    // The stack owns the name only after a successful push, so the release has to come second or a
    // failed push would leak it.
    if (!sk_GENERAL_NAME_push(all.get(), n.get())) return VRIQ_ERR_FAILURE;
    n.release();
  }
  if (sk_GENERAL_NAME_num(all.get()) > 0) out = std::move(all);
  return 0;
}

int32_t distributionPoints(const std::vector<std::string>& uris, DistPointsPtr& out) {
  DistPointsPtr points(sk_DIST_POINT_new_null());
  if (!points) return VRIQ_ERR_FAILURE;
  for (const std::string& uri : uris) {
    Asn1Ia5StringPtr text(ASN1_IA5STRING_new());
    GeneralNamePtr name(GENERAL_NAME_new());
    GeneralNamesPtr names(GENERAL_NAMES_new());
    DIST_POINT* dp = DIST_POINT_new();
    if (!dp) return VRIQ_ERR_FAILURE;
    // Pushed before it is filled in, so that points frees it on the early returns below.
    if (!sk_DIST_POINT_push(points.get(), dp)) {
      DIST_POINT_free(dp);
      return VRIQ_ERR_FAILURE;
    }
    dp->distpoint = DIST_POINT_NAME_new();
    if (!text || !name || !names || !dp->distpoint ||
        ASN1_STRING_set(text.get(), uri.data(), int(uri.size())) != 1)
      return VRIQ_ERR_FAILURE;
    GENERAL_NAME_set0_value(name.get(), GEN_URI, text.release());
    if (!sk_GENERAL_NAME_push(names.get(), name.get())) return VRIQ_ERR_FAILURE;
    name.release();
    // Type 0 selects the fullname member of the union. Each URI gets a distribution point of its
    // own.
    dp->distpoint->type = 0;
    dp->distpoint->name.fullname = names.release();
  }
  out = std::move(points);
  return 0;
}

// Encodes value into a new extension; the caller still owns value. X509V3_ADD_APPEND does not look
// for an extension of the same type, so a caller must not add one twice.
bool addExtension(X509* cert, int nid, void* value, bool critical) {
  return X509_add1_ext_i2d(cert, nid, value, critical ? 1 : 0, X509V3_ADD_APPEND) == 1;
}

int32_t keyIdentifiers(X509* cert, X509* issuer) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (X509_pubkey_digest(cert, EVP_sha1(), md, &n) != 1) return VRIQ_ERR_FAILURE;
  p::Asn1OctetStringPtr ski(ASN1_OCTET_STRING_new());
  if (!ski || ASN1_OCTET_STRING_set(ski.get(), md, int(n)) != 1) return VRIQ_ERR_FAILURE;
  // With no issuer, md still holds the subject key's digest, so a self-signed certificate gets the
  // same 20 octets in both identifiers.
  if (issuer && X509_pubkey_digest(issuer, EVP_sha1(), md, &n) != 1) return VRIQ_ERR_FAILURE;
  AuthorityKeyIdPtr aki(AUTHORITY_KEYID_new());
  if (!aki) return VRIQ_ERR_FAILURE;
  aki->keyid = ASN1_OCTET_STRING_new();
  if (!aki->keyid || ASN1_OCTET_STRING_set(aki->keyid, md, int(n)) != 1) return VRIQ_ERR_FAILURE;
  bool ok = addExtension(cert, NID_subject_key_identifier, ski.get(), false) &&
            addExtension(cert, NID_authority_key_identifier, aki.get(), false);
  return ok ? 0 : VRIQ_ERR_FAILURE;
}

int32_t keyUsageExtension(X509* cert, uint16_t bits) {
  // Zero is how keyUsageOf says that no key usage was wanted.
  if (bits == 0) return 0;
  Asn1BitStringPtr usage(ASN1_BIT_STRING_new());
  if (!usage) return VRIQ_ERR_FAILURE;
  // The standard names nine bits, from digitalSignature (bit 0, 0x8000) to decipherOnly (bit 8,
  // 0x0080).
  for (int bit = 0; bit < 9; ++bit)
    if (bits & (0x8000 >> bit) && ASN1_BIT_STRING_set_bit(usage.get(), bit, 1) != 1) return VRIQ_ERR_FAILURE;
  return addExtension(cert, NID_key_usage, usage.get(), true) ? 0 : VRIQ_ERR_FAILURE;
}

int32_t basicConstraintsExtension(X509* cert, bool ca) {
  // Leaving the extension out already means that the subject is not a CA.
  if (!ca) return 0;
  BasicConstraintsPtr bc(BASIC_CONSTRAINTS_new());
  if (!bc) return VRIQ_ERR_FAILURE;
  // 0xFF is TRUE in DER. With pathlen unset, the certificate puts no limit on the length of the
  // chain below it.
  bc->ca = 0xFF;
  return addExtension(cert, NID_basic_constraints, bc.get(), true) ? 0 : VRIQ_ERR_FAILURE;
}

// The extension list, each one whole DER; a type the certificate has already is refused.
int32_t furtherExtensions(X509* cert, const std::vector<ExtensionRecord>& list) {
  std::set<std::string> seen;
  for (int i = 0; i < X509_get_ext_count(cert); ++i) {
    char oid[128];
    // The last argument asks for dotted numbers, so types with and without a name known to OpenSSL
    // compare alike.
    OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(X509_get_ext(cert, i)), 1);
    seen.insert(oid);
  }
  for (const ExtensionRecord& r : list) {
    const unsigned char* q = r.value.data;
    p::X509ExtensionPtr ext(d2i_X509_EXTENSION(nullptr, &q, long(r.value.size)));
    if (!ext || q != r.value.data + r.value.size) return VRIQ_ERR_BAD_PARAMETER;
    char oid[128];
    OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(ext.get()), 1);
    // The insert records the type too, so two list entries of one type also clash. A key usage in
    // the list passes only when keyUsageExtension added none.
    if (!seen.insert(oid).second) return VRIQ_ERR_BAD_PARAMETER;
    // The certificate takes a copy at the end of its list; ext still frees its own.
    if (X509_add_ext(cert, ext.get(), -1) != 1) return VRIQ_ERR_FAILURE;
  }
  return 0;
}

int32_t setHead(X509* cert, const IssueInput& in) {
  const CertificateFields& f = *in.fields;
  if (f.validTo <= f.validFrom) return VRIQ_ERR_BAD_PARAMETER;
  p::BignumPtr serial(BN_bin2bn(in.serial.data(), int(in.serial.size()), nullptr));
  // An empty serial converts to zero and is caught here as well.
  if (!serial || BN_is_zero(serial.get())) return VRIQ_ERR_FAILURE;
  // With no issuer certificate the subject doubles as issuer name, as a self-signed certificate
  // needs. ASN1_TIME_set writes UTCTime for years up to 2049 and GeneralizedTime from 2050.
  bool ok = X509_set_version(cert, X509_VERSION_3) == 1 && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) &&
            X509_set_subject_name(cert, in.subject) == 1 &&
            X509_set_issuer_name(cert, in.issuer ? X509_get_subject_name(in.issuer) : in.subject) == 1 &&
            ASN1_TIME_set(X509_getm_notBefore(cert), time_t(f.validFrom)) &&
            ASN1_TIME_set(X509_getm_notAfter(cert), time_t(f.validTo)) && X509_set_pubkey(cert, in.subjectKey) == 1;
  return ok ? 0 : VRIQ_ERR_FAILURE;
}

int32_t addExtensions(X509* cert, const IssueInput& in) {
  const CertificateFields& f = *in.fields;
  uint16_t usage = 0;
  bool ca = false;
  GeneralNamesPtr altNames;
  int32_t rc = keyUsageOf(f.keyUsage, in.kind, usage);
  if (rc == 0) rc = isAuthority(f.basicConstraints, in.kind, ca);
  if (rc == 0) rc = altNamesOf(f.altNames, altNames);
  if (rc == 0) rc = basicConstraintsExtension(cert, ca);
  if (rc == 0) rc = keyUsageExtension(cert, usage);
  if (rc == 0) rc = keyIdentifiers(cert, in.issuer);
  bool emptySubject = X509_NAME_entry_count(in.subject) == 0;
  if (rc == 0 && emptySubject && !altNames) rc = VRIQ_ERR_BAD_PARAMETER;  // nothing would name it
  // With an empty subject the alternative names are the sole identity, and X.509 practice then
  // wants them critical.
  if (rc == 0 && altNames && !addExtension(cert, NID_subject_alt_name, altNames.get(), emptySubject))
    rc = VRIQ_ERR_FAILURE;
  if (rc == 0 && !in.crlDistributionPoints.empty()) {
    DistPointsPtr points;
    rc = distributionPoints(in.crlDistributionPoints, points);
    if (rc == 0 && !addExtension(cert, NID_crl_distribution_points, points.get(), false)) rc = VRIQ_ERR_FAILURE;
  }
  // Runs last so that its duplicate check sees the extensions added above.
  if (rc == 0) rc = furtherExtensions(cert, f.extensions);
  return rc;
}

}  // namespace

// Values are matched whole, not as a mask: 3 is unsupported although 1 and 2 are known. md is left
// alone on refusal.
int32_t digestFor(uint32_t signatureAlgorithm, const EVP_MD*& md) {
  switch (signatureAlgorithm) {
    case 1: case 2: case 4: case 8: md = EVP_sha256(); return 0;
    case 16: md = EVP_sha384(); return 0;
    case 32: md = EVP_sha512(); return 0;
    default: return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  }
}

int32_t issueCertificate(const IssueInput& in, p::X509Ptr& out) {
  if (!in.fields || !in.subject || !in.subjectKey || !in.issuerKey) return VRIQ_ERR_BAD_PARAMETER;
  const EVP_MD* md = nullptr;
  int32_t rc = digestFor(in.fields->signatureAlgorithm, md);
  p::X509Ptr cert(X509_new());
  if (rc == 0 && !cert) rc = VRIQ_ERR_FAILURE;
  if (rc == 0) rc = setHead(cert.get(), in);
  if (rc == 0) rc = addExtensions(cert.get(), in);
  // The signature covers all that was set before, so nothing in the certificate may change
  // afterwards. X509_sign returns the signature's size, and zero means failure.
  if (rc == 0 && X509_sign(cert.get(), in.issuerKey, md) <= 0) rc = VRIQ_ERR_FAILURE;
  if (rc == 0) out = std::move(cert);
  return rc;
}

// An empty vector means the encoding failed; signCertificate turns that into VRIQ_ERR_FAILURE.
std::vector<uint8_t> certificateDer(X509* cert) {
  int n = i2d_X509(cert, nullptr);
  if (n <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(n));
  unsigned char* q = der.data();
  if (i2d_X509(cert, &q) != n) return {};
  return der;
}

}  // namespace kvr::services
