// CX509: the extension list, the walk, and the decoders of the extensions it knows.
#include <cstring>
#include <new>

#include "osa/no_memory.h"
#include "toolkit/x509/known_oid_text.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/extension_types.h"
#include "toolkit/x509/last_first.h"
#include "toolkit/x509/template_fields.h"
#include "vriq/vriq_codes.h"

namespace {

// Both fields are optional, so an empty SEQUENCE matches: not a CA and no path limit.
constexpr QASN1_templateEntry QASN1_BasicConstraintsField[] = {
    {0, 0x01, QASN1_OPTIONAL}, {1, 0x02, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_AuthorityKeyIdentifierField[] = {
    {0, 0x80, QASN1_OPTIONAL}, {1, 0xA1, QASN1_OPTIONAL}, {2, 0x82, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

// Tag 0 keeps the headers in both slots. flagOf needs them to compare the method with its table,
// and decode_GeneralName is handed the location as a whole element.
constexpr QASN1_templateEntry QASN1_AccessDescriptionField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kBoolean = 0x01;
constexpr uint8_t kBitString = 0x03;

// One table row: a flag and the complete encoded identifier, tag and length octets included. der
// is sized for the longest rows, and derLength keeps the zero filling of shorter ones out of the
// comparison.
struct FlaggedOid {
  uint32_t flag;
  uint8_t derLength;
  uint8_t der[10];
};

constexpr FlaggedOid kKeyPurposes[] = {
    {CX509::kAnyExtendedKeyUsage, 6, {0x06, 0x04, 0x55, 0x1D, 0x25, 0x00}},
    {CX509::kServerAuth, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01}},
    {CX509::kClientAuth, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02}},
    {CX509::kCodeSigning, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03}},
    {CX509::kEmailProtection, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04}},
    {CX509::kTimeStamping, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x08}},
    {CX509::kOCSPSigning, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09}},
};

constexpr FlaggedOid kAccessMethods[] = {
    {CX509::kAccessMethodOCSP, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01}},
    {CX509::kAccessMethodCAIssuers, 10, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x02}},
};

// Returns 0 for an identifier that is not in the table, so 0 must not be used as a row's flag. The
// length is compared first, which also keeps memcmp inside the row.
template <size_t N>
uint32_t flagOf(const FlaggedOid (&table)[N], const uint8_t* der, uint32_t length) {
  for (const FlaggedOid& row : table) {
    if (row.derLength == length && std::memcmp(row.der, der, length) == 0) return row.flag;
  }
  return 0;
}

// Element at `at` within `left` octets; its total size, 0 when malformed.
uint32_t elementAt(const uint8_t* at, uint32_t left, QASN1_element* e) {
  if (left == 0 || !QASN1_I_decode(at, left, e)) return 0;
  return QASN1_I_getLength(*e);
}

// An optional BOOLEAN field the template left empty: was it there with no contents octet?
// `next` is where the element after the previous field starts, `end` the contents' end.
bool emptyBooleanAt(const uint8_t* next, const uint8_t* end) { return next < end && *next == kBoolean; }

// Walks the elements of one contents run; f(element, size) returns 0 or an error.
template <class F>
int32_t forEachElement(const uint8_t* at, uint32_t left, F f) {
  // An empty run succeeds without calling f. A size of 0 has to end the loop, as it would never
  // advance, and size must not exceed left or the unsigned subtraction would wrap.
  while (left > 0) {
    QASN1_element e;
    const uint32_t size = elementAt(at, left, &e);
    if (size == 0) return VRIQ_ERR_DECODE;
    if (int32_t rc = f(at, size)) return rc;
    at += size;
    left -= size;
  }
  return 0;
}

}  // namespace

int32_t CX509::buildExtensionList() {
  const QASN1_entryBlock& field = mTbsFields[9];
  QASN1_element seq;
  if (elementAt(field.data, field.length, &seq) == 0 || seq.identifier[0] != kSequence ||
      seq.indefinite) {
    return VRIQ_ERR_DECODE;
  }
  uint32_t count = 0;
  int32_t rc = forEachElement(seq.contents, seq.contentsLength, [&](const uint8_t*, uint32_t) {
    ++count;
    return 0;
  });
  if (rc != 0) return rc;
  mExtensions.reserve(count);
  return forEachElement(seq.contents, seq.contentsLength, [&](const uint8_t* at, uint32_t size) {
    QASN1_entryBlock slots[3] = {};
    if (X509_SplitExtension(at, size, slots) != 0) return VRIQ_ERR_DECODE;
    if (slots[1].length == 0 && emptyBooleanAt(slots[0].data + slots[0].length, slots[2].data)) {
      return VRIQ_ERR_DECODE;  // a BOOLEAN needs its contents octet
    }
    const char16_t* text = nullptr;
    if (int32_t r = X509_OidTextIn(slots[0].data, slots[0].length, &mTexts, &text)) return r;
    extensionStruct& ext = mExtensions.emplace_back();
    ext.identifier = slots[0];
    ext.value = slots[2];
    ext.encoding = at;
    ext.encodingLength = size;
    ext.criticalFlag = slots[1].length != 0 && slots[1].data[0] != 0 ? 1 : 0;
    ext.type = static_cast<uint8_t>(ExtensionTypeOf(slots[0].data, slots[0].length));
    ext.walkResult = X509EXT_NONE;
    ext.walkKept = false;
    ext.identifierText = text;
    return 0;
  });
}

// The walk of the decode, last extension first, with each result kept: a later walk gives
// the kept result of an extension whose type is the only one of its kind, as decoding it
// again would (the same records), without building them anew. A repeated type is decoded
// again each time, so that the records follow the walk as they always did. An extension
// whose decode ran out of memory fails the walk: its records would be missing a part.
int32_t CX509::walkAll() {
  uint32_t seen[32] = {};
  for (const extensionStruct& ext : mExtensions) {
    if (ext.type < 32) ++seen[ext.type];
  }
  for (size_t i = mExtensions.size(); i > 0; --i) {
    extensionStruct& ext = mExtensions[i - 1];
    const uint32_t type = ext.type;
    bool outOfMemory = false;
    ext.walkResult = static_cast<uint8_t>(decodeWalked(type, ext, &outOfMemory));
    if (outOfMemory) return VRIQ_ERR_NO_MEMORY;
    ext.walkKept = type < 32 && seen[type] == 1;
  }
  mWalkCursor = 0;
  return 0;
}

// The type the extension's decode gives: its own, or X509EXT_INVALID when it does not decode
// (or ran out of memory, which *outOfMemory tells when asked).
uint32_t CX509::decodeWalked(uint32_t type, const extensionStruct& ext, bool* outOfMemory) {
  const int32_t rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return decodeKnownExtension(type, ext); });
  if (outOfMemory != nullptr) *outOfMemory = rc == VRIQ_ERR_NO_MEMORY;
  return rc == 0 ? type : static_cast<uint32_t>(X509EXT_INVALID);
}

uint32_t CX509::GetFirstExtension(const char16_t** identifierText, uint8_t* critical,
                                  uint32_t* valueLength, const uint8_t** value) {
  // The cursor is one past the next entry and is lowered before use. With three extensions the
  // entries 2, 1 and 0 are returned, then X509EXT_NONE.
  mWalkCursor = mExtensions.size();
  return GetExtensionData(identifierText, critical, valueLength, value);
}

uint32_t CX509::GetNextExtension(const char16_t** identifierText, uint8_t* critical,
                                 uint32_t* valueLength, const uint8_t** value) {
  return GetExtensionData(identifierText, critical, valueLength, value);
}

uint32_t CX509::GetExtensionData(const char16_t** identifierText, uint8_t* critical,
                                 uint32_t* valueLength, const uint8_t** value) {
  if (mWalkCursor == 0 || mWalkCursor > mExtensions.size()) {
    mWalkCursor = 0;
    if (identifierText) *identifierText = nullptr;
    if (critical) *critical = 0;
    if (valueLength) *valueLength = 0;
    if (value) *value = nullptr;
    return X509EXT_NONE;
  }
  const extensionStruct& ext = mExtensions[--mWalkCursor];
  if (identifierText) *identifierText = ext.identifierText;
  if (critical) *critical = ext.criticalFlag;
  if (valueLength) *valueLength = ext.value.length;
  if (value) *value = ext.value.data;
  const uint32_t type = ext.type;
  if (!ext.walkKept) return decodeWalked(type, ext, nullptr);
  // A decode anew would also drop the selections its lists had.
  if (type == X509EXT_CERTIFICATE_POLICIES) mSelectedPolicy = mSelectedQualifier = -1;
  if (type == X509EXT_CRL_DISTRIBUTION_POINTS) mSelectedDistPt = -1;
  return ext.walkResult;
}

int32_t CX509::decodeKnownExtension(uint32_t type, const extensionStruct& ext) {
  const uint8_t* v = ext.value.data;
  const uint32_t n = ext.value.length;
  int32_t rc = 0;
  switch (type) {
    case X509EXT_AUTHORITY_KEY_ID:
      rc = decode_AuthorityKeyIdentifier(v, n);
      break;
    case X509EXT_SUBJECT_KEY_ID:
      rc = decode_SubjectKeyIdentifier(v, n);
      break;
    case X509EXT_KEY_USAGE:
      decode_KeyUsageExtension(v, n);
      break;
    case X509EXT_SUBJECT_ALT_NAME:
      rc = decode_GeneralNames(v, n, &mSubjectAltNames, &mTexts);
      break;
    case X509EXT_ISSUER_ALT_NAME:
      rc = decode_GeneralNames(v, n, &mIssuerAltNames, &mTexts);
      break;
    case X509EXT_BASIC_CONSTRAINTS:
      mBasicConstraintsPresent = 1;
      rc = decode_BasicConstraints(v, n);
      break;
    case X509EXT_EXTENDED_KEY_USAGE:
      rc = decode_ExtendedKeyUsage(v, n);
      break;
    case X509EXT_AUTHORITY_INFO_ACCESS:
      rc = decode_AuthorityInfoAccess(v, n);
      break;
    case X509EXT_CERTIFICATE_POLICIES:
      rc = decode_CertificatePolicies(v, n);
      break;
    case X509EXT_CRL_DISTRIBUTION_POINTS:
      rc = decode_CRLDistributionPoints(v, n);
      break;
    case X509EXT_SECURITY_ATTRIBUTES:
      mTalvorWritten = true;
      mTalvor.critical = ext.criticalFlag;
      decode_TalvorExtension(v, n);  // the state tells the outcome; the type stays
      break;
    case X509EXT_OCSP_NOCHECK:
      mOCSPNoCheck = 1;
      break;
    default:
      break;
  }
  return rc;
}

int32_t CX509::decode_AuthorityKeyIdentifier(const uint8_t* value, uint32_t length) {
  mAuthorityKeyId = QASN1_entryBlock{};
  QASN1_entryBlock slots[3] = {};
  if (QASN1_decodePtrLen(value, length, slots, QASN1_AuthorityKeyIdentifierField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  // Only the key identifier is kept. The other two slots let their fields match the template, and
  // an extension without a key identifier succeeds with mAuthorityKeyId empty.
  if (slots[0].length != 0) mAuthorityKeyId = slots[0];
  return 0;
}

int32_t CX509::decode_SubjectKeyIdentifier(const uint8_t* value, uint32_t length) {
  mSubjectKeyId = QASN1_entryBlock{};
  QASN1_entryBlock slot{};
  if (QASN1_decodeBERPtrLen(value, length, &slot) != 0) return VRIQ_ERR_DECODE;
  mSubjectKeyId = slot;
  return 0;
}

// Packs the bits into 16, with the first data octet in the high byte. Raw contents 05 A0 give the
// mask E0 and the result A000; raw contents 07 00 80 give the mask 80 and the result 0080.
void CX509::decode_KeyUsageExtension(const uint8_t* value, uint32_t length) {
  mKeyUsage = 0;
  QASN1_element e;
  if (elementAt(value, length, &e) == 0 || value[0] != kBitString) return;
  const uint8_t* raw = QASN1_I_rawContents(e);
  const uint32_t rawLength = QASN1_I_rawContentsLength(e);
  // The first raw octet is the count of unused bits, so at least one more is needed to hold any
  // usage bit.
  if (rawLength < 2) return;
  // Clears the unused low bits of the last octet. Taking the count modulo 8 keeps the shift
  // between 0 and 7.
  const uint8_t unusedMask = static_cast<uint8_t>(0xFF << (raw[0] & 0x07));
  if (rawLength == 2) {
    mKeyUsage = static_cast<uint16_t>((raw[1] & unusedMask) << 8);
  } else {
    mKeyUsage = static_cast<uint16_t>(raw[1] << 8 | (raw[2] & unusedMask));
  }
}

int32_t CX509::decode_BasicConstraints(const uint8_t* value, uint32_t length) {
  // Read into locals: a refused extension must not leave a cA with "no limit" behind.
  mCA = 0;
  mPathLength = 0;
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodePtrLen(value, length, slots, QASN1_BasicConstraintsField) != 0) return VRIQ_ERR_DECODE;
  QASN1_element seq;
  // The template has already accepted this element; it is decoded again only for the start and
  // length of its contents, which the checks for empty fields below need.
  elementAt(value, length, &seq);
  if (slots[0].length == 0 && seq.contentsLength != 0 && seq.contents[0] == kBoolean) {
    return VRIQ_ERR_DECODE;  // cA without its contents octet
  }
  // The contents octet is kept as it stands, so an encoded TRUE reads as 0xFF, not 1. Callers
  // should test for non-zero.
  const uint8_t cA = slots[0].length == 1 ? slots[0].data[0] : 0;
  // Minus one means no limit, which differs from a limit of 0.
  int32_t pathLength = -1;
  if (slots[1].length != 0) {
    // One to four octets of a non-negative INTEGER; a negative one would read as a limit.
    if (slots[1].length > 4 || (slots[1].data[0] & 0x80) != 0) return VRIQ_ERR_DECODE;
    // Octets are joined high to low: 01 2C gives 1, then 256 + 44 = 300. At most four octets with
    // a clear top bit fit in int32_t.
    uint32_t v = 0;
    for (uint32_t i = 0; i < slots[1].length; ++i) v = v << 8 | slots[1].data[i];
    pathLength = static_cast<int32_t>(v);
  } else {
    // An INTEGER present without contents octets is malformed.
    const uint8_t* next = slots[0].length != 0 ? slots[0].data + slots[0].length : seq.contents;
    if (next < seq.contents + seq.contentsLength && *next == 0x02) return VRIQ_ERR_DECODE;
  }
  // Assigned only after both fields have passed, so every refusal above leaves cA and the path
  // length at 0.
  mCA = cA;
  mPathLength = pathLength;
  return 0;
}

int32_t CX509::decode_ExtendedKeyUsage(const uint8_t* value, uint32_t length) {
  mExtKeyUsage.clear();
  QASN1_element seq;
  if (elementAt(value, length, &seq) == 0 || seq.indefinite) return VRIQ_ERR_DECODE;
  uint32_t count = 0;
  if (int32_t rc = forEachElement(seq.contents, seq.contentsLength, [&](const uint8_t*, uint32_t) {
        ++count;
        return 0;
      })) {
    return rc;
  }
  mExtKeyUsage.reserve(count);
  return forEachElement(seq.contents, seq.contentsLength, [&](const uint8_t* at, uint32_t size) {
    extKeyUsageStruct purpose;
    if (int32_t rc = X509_OidTextIn(at, size, &mTexts, &purpose.text)) return rc;
    purpose.flag = flagOf(kKeyPurposes, at, size);
    mExtKeyUsage.push_back(purpose);
    return 0;
  });
}

int32_t CX509::decode_AuthorityInfoAccess(const uint8_t* value, uint32_t length) {
  mAuthInfoAccess.clear();
  QASN1_element seq;
  if (elementAt(value, length, &seq) == 0 || seq.indefinite) return VRIQ_ERR_DECODE;
  uint32_t count = 0;
  if (int32_t rc = forEachElement(seq.contents, seq.contentsLength, [&](const uint8_t*, uint32_t) {
        ++count;
        return 0;
      })) {
    return rc;
  }
  mAuthInfoAccess.reserve(count);
  return forEachElement(seq.contents, seq.contentsLength, [&](const uint8_t* at, uint32_t size) {
    QASN1_entryBlock slots[2] = {};
    if (QASN1_decodePtrLen(at, size, slots, QASN1_AccessDescriptionField) != 0) return VRIQ_ERR_DECODE;
    authInfoAccessStruct& d = mAuthInfoAccess.emplace_back();
    d.method = flagOf(kAccessMethods, slots[0].data, slots[0].length);
    d.hasLocation = true;
    return decode_GeneralName(slots[1].data, slots[1].length, &d.location, &mTexts);
  });
}

// Hands out pointers to the members, not copies. They are valid while the object lives, and the
// values behind them change when it is decoded or walked again.
void CX509::GetBasicConstraintsInfo(const uint8_t** cA, const int32_t** pathLength) const {
  if (cA) *cA = &mCA;
  if (pathLength) *pathLength = &mPathLength;
}

// The present flag separates a certificate without the extension from one whose extension was
// refused, since cA and path length are 0 in both cases.
void CX509::GetBasicConstraintsInfo(const uint8_t** cA, const int32_t** pathLength,
                                    const uint32_t** present) const {
  GetBasicConstraintsInfo(cA, pathLength);
  if (present) *present = &mBasicConstraintsPresent;
}

uint32_t CX509::countOf(const generalNameList& list) {
  if (list.empty() || list.front().kind == 0xFF) return 0;
  return static_cast<uint32_t>(list.size());
}

int32_t CX509::altName(const generalNameList& list, uint32_t first, uint32_t count, uint32_t index, uint8_t* kind,
                       const uint8_t** value, uint32_t* length, const char16_t** text) {
  if (count == 0) return VRIQ_ERR_NO_DATA;
  if (index >= count) return VRIQ_ERR_BAD_PARAMETER;
  const generalNameStruct& g = list[first + index];
  if (g.kind == 0xFF) return VRIQ_ERR_DECODE;
  if (kind) *kind = g.kind;
  if (value) *value = g.value;
  if (length) *length = g.length;
  if (text) *text = g.hasText ? g.text : nullptr;
  return 0;
}

int32_t CX509::GetSubjectAltName(uint32_t index, uint8_t* kind, const uint8_t** value,
                                 uint32_t* length, const char16_t** text) const {
  return altName(mSubjectAltNames, 0, static_cast<uint32_t>(mSubjectAltNames.size()), index, kind, value, length,
                 text);
}

int32_t CX509::GetIssuerAltName(uint32_t index, uint8_t* kind, const uint8_t** value,
                                uint32_t* length, const char16_t** text) const {
  return altName(mIssuerAltNames, 0, static_cast<uint32_t>(mIssuerAltNames.size()), index, kind, value, length,
                 text);
}

int32_t CX509::GetExtendedKeyUsage(uint32_t index, uint32_t* flag, const char16_t** text) const {
  if (mExtKeyUsage.empty()) return VRIQ_ERR_NO_DATA;
  if (index >= mExtKeyUsage.size()) return VRIQ_ERR_BAD_PARAMETER;
  // The index goes through fromBack instead of being used directly as in altName. It is checked
  // against the size beforehand.
  const extKeyUsageStruct& purpose = fromBack(mExtKeyUsage, index);
  if (flag) *flag = purpose.flag;
  if (text) *text = purpose.text;
  return 0;
}

void CX509::numberOfAuthorityInfoAccess(uint32_t* count) const {
  if (count) *count = static_cast<uint32_t>(mAuthInfoAccess.size());
}

int32_t CX509::AuthorityInfoAccessInfo(uint32_t index, uint32_t* method, uint8_t* kind,
                                       const uint8_t** value, uint32_t* length,
                                       const char16_t** text) const {
  if (mAuthInfoAccess.empty() || index >= mAuthInfoAccess.size()) return VRIQ_ERR_NO_DATA;
  const authInfoAccessStruct& d = fromBack(mAuthInfoAccess, index);
  if (!d.hasLocation) return VRIQ_ERR_NO_DATA;
  const generalNameStruct& g = d.location;
  if (g.kind == 0xFF) return VRIQ_ERR_DECODE;
  if (method) *method = d.method;
  if (kind) *kind = g.kind;
  if (value) *value = g.value;
  if (length) *length = g.length;
  if (text) *text = g.hasText ? g.text : nullptr;
  return 0;
}
