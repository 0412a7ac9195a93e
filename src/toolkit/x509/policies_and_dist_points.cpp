// CX509: certificate policies and CRL distribution points, with their selections.
#include <cstring>
#include <vector>

#include "toolkit/x509/known_oid_text.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/names/utf8_units.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/last_first.h"
#include "vriq/vriq_codes.h"

namespace {

// Decodes certificate policies and CRL distribution points into lists of records, and serves them
// through accessors that remember a selection. Each decoder clears its list and selection, walks
// the outer contents with forEach, splits each element into template slots and stores texts beside
// pointers into the encoding. Reading goes top down: choose a point before asking for its names,
// or a policy, then a qualifier, then a notice number. Points are indexed in encoding order, while
// policies, qualifiers and notice numbers are counted last-first. The encoding must stay alive as
// long as the records are read.
constexpr QASN1_templateEntry QASN1_DistributionPointField[] = {
    {0, 0xA0, QASN1_OPTIONAL}, {1, 0x81, QASN1_OPTIONAL}, {2, 0xA2, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

// Slot 0 is the policy identifier and slot 1 its optional qualifiers. Entries with identifier 0
// are read as whole elements, header included, whereas entries naming an identifier are read as
// contents only.
constexpr QASN1_templateEntry QASN1_PolicyInformationField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_PolicyQualifierInfoField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

// The two slots differ in form: the first is read as contents without its 30 header, the second as
// a whole element whose first octet still tells the string type.
constexpr QASN1_templateEntry QASN1_UserNoticeField[] = {
    {0, 0x30, QASN1_OPTIONAL}, {1, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

// The 06 header and length octet belong to these constants because they are compared with a slot
// that holds the whole element.
constexpr uint8_t PolicyQulaifierCPS[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x01};
constexpr uint8_t PolicyQulaifierUNotice[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x02};

constexpr uint8_t kIA5String = 0x16;
constexpr uint8_t kInteger = 0x02;

bool sameOid(const QASN1_entryBlock& b, const uint8_t* der, uint32_t length) {
  // Comparing lengths first keeps memcmp within both buffers.
  return b.length == length && std::memcmp(b.data, der, length) == 0;
}

constexpr uint8_t kBMPString = 0x1E;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 big-endian up to the first zero unit, lone surrogate or odd last octet.
std::u16string utf16BePrefix(const uint8_t* p, uint32_t n) {
  std::u16string text;
  text.reserve(n / 2);
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const char16_t u = static_cast<char16_t>(p[i] << 8 | p[i + 1]);
    if (u == 0 || isLowSurrogate(u)) break;
    if (isHighSurrogate(u)) {
      // A pair takes four octets, i to i + 3. A high surrogate with fewer left ends the text
      // without emitting half a pair.
      if (i + 3 >= n) break;
      const char16_t low = static_cast<char16_t>(p[i + 2] << 8 | p[i + 3]);
      if (!isLowSurrogate(low)) break;
      text += u;
      text += low;
      // Steps over the low surrogate, the loop adding the other two: D8 3D DE 00 at i = 0 yields
      // two units and continues at 4.
      i += 2;
      continue;
    }
    text += u;
  }
  return text;
}

// Display text of a string's contents: a BMPString as UTF-16 big-endian, any other type
// as UTF-8; either up to its first bad sequence.
std::u16string displayText(uint8_t identifier, const uint8_t* p, uint32_t n) {
  if (identifier == kBMPString) return utf16BePrefix(p, n);
  // UTF-8 never yields more UTF-16 units than it has octets (four octets make two units), so n
  // units suffice before trimming to the number converted.
  std::u16string text(n, u'\0');
  text.resize(Utf8PrefixToUnits(p, n, text.data(), n));
  return text;
}

// Decimal text of INTEGER contents up to 8 octets; longer ones in hexadecimal.
std::u16string integerText(const uint8_t* p, uint32_t n) {
  std::u16string text;
  if (n == 0) return text;
  // Longer values do not fit 64 bits, so their octets are shown as they stand, without a sign:
  // nine octets become 0x and 18 digits.
  if (n > 8) {
    static const char16_t* digits = u"0123456789abcdef";
    text = u"0x";
    for (uint32_t i = 0; i < n; ++i) {
      text += digits[p[i] >> 4];
      text += digits[p[i] & 15];
    }
    return text;
  }
  // Starting from all ones extends the sign of a negative number. FF 7F becomes -129, while 00 80
  // starts from zero and becomes 128.
  uint64_t v = (p[0] & 0x80) ? ~0ull : 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | p[i];
  const bool negative = static_cast<int64_t>(v) < 0;
  // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude 2^63
  // has no signed counterpart.
  uint64_t magnitude = negative ? ~v + 1 : v;
  char16_t buf[24];
  int k = 0;
  // Digits come out lowest first and are reversed below; testing at the end lets zero produce one
  // digit.
  do {
    buf[k++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) text += u'-';
  while (k > 0) text += buf[--k];
  return text;
}

// Contents of the element at `element` within `available`; false when malformed.
bool contentsOf(const uint8_t* element, uint32_t available, QASN1_element* e) {
  // An indefinite length is refused too. The element may be read only after a true result.
  return element != nullptr && available != 0 && QASN1_I_decode(element, available, e) && !e->indefinite;
}

// Calls f with each element of a run and its full size, stopping at the first non-zero result and
// returning it. With 10 octets left and a first element of 6, the next call sees the remaining 4.
// An empty run succeeds without calling f. Whatever f stored before a failure stays stored.
template <class F>
int32_t forEach(const uint8_t* at, uint32_t left, F f) {
  while (left > 0) {
    const uint32_t size = QASN1_lengthBER(at, left);
    // A zero size means no element could be measured; going on would also loop forever.
    if (size == 0) return VRIQ_ERR_DECODE;
    if (int32_t rc = f(at, size)) return rc;
    at += size;
    left -= size;
  }
  return 0;
}

// Fills the notice part of a qualifier record. Both parts are optional, so a notice with neither
// succeeds and leaves both flags as they were. An error can leave q partly filled, and the caller
// passes that error up.
int32_t decodeUserNotice(const QASN1_entryBlock& qualifier, policyQualifierStruct* q) {
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodePtrLen(qualifier.data, qualifier.length, slots, QASN1_UserNoticeField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  if (slots[0].length != 0) {  // noticeRef contents: organization, noticeNumbers
    QASN1_element org, numbers;
    const uint8_t* at = slots[0].data;
    const uint32_t left = slots[0].length;
    if (!contentsOf(at, left, &org)) return VRIQ_ERR_DECODE;
    // The numbers start after the whole first element, header included. If nothing follows it, the
    // remaining size is 0 and contentsOf fails, so an organization without a number list is
    // refused.
    const uint32_t orgSize = QASN1_I_getLength(org);
    if (!contentsOf(at + orgSize, left - orgSize, &numbers)) return VRIQ_ERR_DECODE;
    q->organizationType = at[0];
    q->organization = org.contents;
    q->organizationLength = org.contentsLength;
    q->organizationText = displayText(at[0], org.contents, org.contentsLength);
    q->hasOrganization = true;
    const int32_t rc = forEach(numbers.contents, numbers.contentsLength, [&](const uint8_t* p, uint32_t size) {
      QASN1_element n;
      // The size check in contentsOf must precede the look at p[0]. An INTEGER without contents
      // has no value and is refused here, so integerText gets at least one octet.
      if (!contentsOf(p, size, &n) || p[0] != kInteger || n.contentsLength == 0) return VRIQ_ERR_DECODE;
      integerStruct number;
      number.length = n.contentsLength;
      number.value = n.contents;
      number.text = integerText(n.contents, n.contentsLength);
      q->noticeNumbers.push_back(std::move(number));
      return 0;
    });
    if (rc != 0) return rc;
  }
  if (slots[1].length != 0) {  // explicitText, whole
    QASN1_element t;
    if (!contentsOf(slots[1].data, slots[1].length, &t)) return VRIQ_ERR_DECODE;
    q->explicitTextType = slots[1].data[0];
    q->explicitText = t.contents;
    q->explicitTextLength = t.contentsLength;
    q->explicitTextText = displayText(slots[1].data[0], t.contents, t.contentsLength);
    q->hasExplicitText = true;
  }
  return 0;
}

}  // namespace

// Rebuilds the point list from the extension value. The selection is dropped along with the old
// list because it is an index into it. After an error the list may hold the points read so far,
// the last perhaps incomplete.
int32_t CX509::decode_CRLDistributionPoints(const uint8_t* value, uint32_t length) {
  mCRLDistPts.clear();
  mSelectedDistPt = -1;
  QASN1_element outer;
  if (!contentsOf(value, length, &outer)) return VRIQ_ERR_DECODE;
  return forEach(outer.contents, outer.contentsLength, [&](const uint8_t* at, uint32_t size) {
    QASN1_entryBlock slots[3] = {};
    if (QASN1_decodePtrLen(at, size, slots, QASN1_DistributionPointField) != 0) return VRIQ_ERR_DECODE;
    mCRLDistPts.emplace_back();
    crlDistPointStruct& point = mCRLDistPts.back();
    if (slots[0].length != 0) {
      QASN1_element dpName;
      if (!contentsOf(slots[0].data, slots[0].length, &dpName)) return VRIQ_ERR_DECODE;
      // The slot holds the contents of the outer [0], so its first octet is the tag of the chosen
      // form: 0xA0 selects 0 and 0xA1 selects 1. Another number is accepted, but the point then
      // has neither name flag.
      switch (slots[0].data[0] & 0x0F) {
        case 0:  // fullName, read as GeneralNames whatever its tag
          point.hasFullName = true;
          if (int32_t rc = decodeGeneralNameRun(dpName.contents, dpName.contentsLength, &point.fullName)) {
            return rc;
          }
          break;
        case 1: {  // nameRelativeToCRLIssuer, read as one RDN SET whatever its tag
          char16_t text[kCertNameRoom];
          if (int32_t rc = PKI_DecodeRDNSetContents(dpName.contents, dpName.contentsLength, text,
                                                    kCertNameRoom, nullptr)) {
            return rc;
          }
          point.hasRelativeName = true;
          point.relativeName = text;
          break;
        }
        default:
          break;
      }
    }
    // The reasons stay raw octets, and a null pointer later marks them as absent.
    if (slots[1].length != 0) {
      point.reasons = slots[1].data;
      point.reasonsLength = slots[1].length;
    }
    if (slots[2].length != 0) {
      point.hasCRLIssuer = true;
      // This slot is already bare contents, so it goes straight to the run; the full name above
      // first had to lose its own header.
      if (int32_t rc = decodeGeneralNameRun(slots[2].data, slots[2].length, &point.crlIssuer)) return rc;
    }
    return 0;
  });
}

// Rebuilds the policy list with the qualifiers nested in each policy. Both selections are reset,
// as a qualifier index means something only within the selected policy. Any error ends the whole
// decode, though policies appended before it remain in the list.
int32_t CX509::decode_CertificatePolicies(const uint8_t* value, uint32_t length) {
  mCertPolicyStruct.clear();
  mSelectedPolicy = -1;
  mSelectedQualifier = -1;
  QASN1_element outer;
  if (!contentsOf(value, length, &outer)) return VRIQ_ERR_DECODE;
  return forEach(outer.contents, outer.contentsLength, [&](const uint8_t* at, uint32_t size) {
    QASN1_entryBlock slots[2] = {};
    if (QASN1_decodePtrLen(at, size, slots, QASN1_PolicyInformationField) != 0) return VRIQ_ERR_DECODE;
    // This reference stays valid through the inner loop because that loop appends to the policy's
    // own qualifiers, never to the policy list.
    certPolicyStruct& policy = mCertPolicyStruct.emplace_back();
    if (int32_t rc = X509_OidText(slots[0].data, slots[0].length, policy.text)) {
      return rc;
    }
    if (slots[1].length == 0) return 0;
    QASN1_element qualifiers;
    if (!contentsOf(slots[1].data, slots[1].length, &qualifiers)) return VRIQ_ERR_DECODE;
    return forEach(qualifiers.contents, qualifiers.contentsLength, [&](const uint8_t* q, uint32_t qsize) {
      QASN1_entryBlock fields[2] = {};
      if (QASN1_decodePtrLen(q, qsize, fields, QASN1_PolicyQualifierInfoField) != 0) return VRIQ_ERR_DECODE;
      policyQualifierStruct& record = policy.qualifiers.emplace_back();
      if (sameOid(fields[0], PolicyQulaifierCPS, sizeof PolicyQulaifierCPS)) {
        QASN1_element cps;
        // contentsOf runs first so that data[0] is read only when the field is not empty.
        if (!contentsOf(fields[1].data, fields[1].length, &cps) || fields[1].data[0] != kIA5String) {
          return VRIQ_ERR_DECODE;
        }
        record.kind = 1;
        record.cps = cps.contents;
        record.cpsLength = cps.contentsLength;
        record.cpsText = displayText(kIA5String, cps.contents, cps.contentsLength);
        record.hasCps = true;
        return 0;
      }
      if (sameOid(fields[0], PolicyQulaifierUNotice, sizeof PolicyQulaifierUNotice)) {
        record.kind = 2;
        return decodeUserNotice(fields[1], &record);
      }
      // Only the two known qualifier types are accepted; another identifier makes the whole
      // extension fail.
      return VRIQ_ERR_DECODE;
    });
  });
}

int32_t CX509::CRLDistributionPointsInfo(uint32_t* count) const {
  if (count == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *count = static_cast<uint32_t>(mCRLDistPts.size());
  return 0;
}

// Selects a point and reports which parts it has. Index 0 is the first point of the encoding. The
// selection is cleared before the checks, so a failed call leaves none. Output pointers may be
// null. The relative name, reasons and reasons length are written only when present, so callers
// must consult the flags before reading them.
int32_t CX509::CRLDistributionPoint(uint32_t index, uint32_t* flags, const char16_t** relativeName,
                                    const uint8_t** reasons, uint32_t* fullNameCount,
                                    uint32_t* crlIssuerCount, uint32_t* reasonsLength) {
  if (flags) *flags = 0;
  if (fullNameCount) *fullNameCount = 0;
  if (crlIssuerCount) *crlIssuerCount = 0;
  mSelectedDistPt = -1;
  if (mCRLDistPts.empty()) return VRIQ_ERR_NO_DATA;
  if (index >= mCRLDistPts.size()) return VRIQ_ERR_BAD_PARAMETER;
  mSelectedDistPt = index;
  const crlDistPointStruct& p = mCRLDistPts[index];
  // The flags add up: a point with a full name and a CRL issuer gives 1 + 8 = 9.
  uint32_t f = 0;
  if (p.hasFullName) {
    f |= 1;
    if (fullNameCount) *fullNameCount = static_cast<uint32_t>(p.fullName.size());
  }
  if (p.hasRelativeName) {
    f |= 2;
    if (relativeName) *relativeName = p.relativeName.c_str();
  }
  if (p.reasons != nullptr) {
    f |= 4;
    if (reasons) *reasons = p.reasons;
    if (reasonsLength) *reasonsLength = p.reasonsLength;
  }
  if (p.hasCRLIssuer) {
    f |= 8;
    if (crlIssuerCount) *crlIssuerCount = static_cast<uint32_t>(p.crlIssuer.size());
  }
  if (flags) *flags = f;
  return 0;
}

// Reads one full name of the point chosen by the last successful CRLDistributionPoint. Without a
// selection the result is NO_DATA; a selected point lacking a full name, for instance one with
// only a relative name, gives BAD_PARAMETER.
int32_t CX509::DistributionPointName(uint32_t index, uint8_t* kind, const uint8_t** value,
                                     uint32_t* length, const char16_t** text) const {
  if (mSelectedDistPt < 0) return VRIQ_ERR_NO_DATA;
  const std::vector<generalNameStruct>& names = mCRLDistPts[mSelectedDistPt].fullName;
  if (names.empty()) return VRIQ_ERR_BAD_PARAMETER;
  return altName(names, index, kind, value, length, text);
}

// Works like DistributionPointName on the same selection, but reads the issuer names.
int32_t CX509::CRLIssuer(uint32_t index, uint8_t* kind, const uint8_t** value, uint32_t* length,
                         const char16_t** text) const {
  if (mSelectedDistPt < 0) return VRIQ_ERR_NO_DATA;
  const std::vector<generalNameStruct>& names = mCRLDistPts[mSelectedDistPt].crlIssuer;
  if (names.empty()) return VRIQ_ERR_BAD_PARAMETER;
  return altName(names, index, kind, value, length, text);
}

// Selects a policy for GetPolicyQualifier and drops the qualifier selection, which belonged to the
// previous policy. With three policies, index 0 selects position 2, the last in the encoding.
int32_t CX509::GetCertificatePolicy(uint32_t index, const char16_t** text, uint32_t* qualifierCount) {
  mSelectedQualifier = -1;
  if (mCertPolicyStruct.empty()) return VRIQ_ERR_NO_DATA;
  if (index >= mCertPolicyStruct.size()) {
    mSelectedPolicy = -1;
    return VRIQ_ERR_BAD_PARAMETER;
  }
  mSelectedPolicy = static_cast<int64_t>(positionFromBack(mCertPolicyStruct, index));
  const certPolicyStruct& p = mCertPolicyStruct[mSelectedPolicy];
  if (text) *text = p.text;
  if (qualifierCount) *qualifierCount = static_cast<uint32_t>(p.qualifiers.size());
  return 0;
}

// Selects a qualifier of the current policy and copies out its fields. An index out of range drops
// the qualifier selection but keeps the policy, so the caller can retry. The returned pointers
// refer to the stored record or the encoding and must not be used after the policies are decoded
// again.
int32_t CX509::GetPolicyQualifier(uint32_t index, uint32_t* kind, uint32_t* cpsLength, const uint8_t** cps,
                                  const char16_t** cpsText, uint32_t* organizationType,
                                  uint32_t* organizationLength, const uint8_t** organization,
                                  const char16_t** organizationText, uint32_t* noticeNumberCount,
                                  uint32_t* explicitTextType, uint32_t* explicitTextLength,
                                  const uint8_t** explicitText, const char16_t** explicitTextText) {
  if (mSelectedPolicy < 0) return VRIQ_ERR_NO_DATA;
  const std::vector<policyQualifierStruct>& qs = mCertPolicyStruct[mSelectedPolicy].qualifiers;
  if (qs.empty()) return VRIQ_ERR_NO_DATA;
  if (index >= qs.size()) {
    mSelectedQualifier = -1;
    return VRIQ_ERR_BAD_PARAMETER;
  }
  mSelectedQualifier = static_cast<int64_t>(positionFromBack(qs, index));
  const policyQualifierStruct& q = qs[mSelectedQualifier];
  if (kind) *kind = q.kind;
  if (cpsLength) *cpsLength = q.cpsLength;
  if (cps) *cps = q.cps;
  // A null text means the part is absent, which keeps it apart from a part that is present but
  // empty.
  if (cpsText) *cpsText = q.hasCps ? q.cpsText.c_str() : nullptr;
  if (organizationType) *organizationType = q.organizationType;
  if (organizationLength) *organizationLength = q.organizationLength;
  if (organization) *organization = q.organization;
  if (organizationText) *organizationText = q.hasOrganization ? q.organizationText.c_str() : nullptr;
  if (noticeNumberCount) *noticeNumberCount = static_cast<uint32_t>(q.noticeNumbers.size());
  if (explicitTextType) *explicitTextType = q.explicitTextType;
  if (explicitTextLength) *explicitTextLength = q.explicitTextLength;
  if (explicitText) *explicitText = q.explicitText;
  if (explicitTextText) *explicitTextText = q.hasExplicitText ? q.explicitTextText.c_str() : nullptr;
  return 0;
}

// Needs both selections, so GetCertificatePolicy and GetPolicyQualifier must have succeeded first.
// For the encoded numbers 1, 2, 3, index 0 returns 3.
int32_t CX509::GetNoticeNumber(uint32_t index, uint32_t* length, const uint8_t** value,
                               const char16_t** text) const {
  if (mSelectedPolicy < 0 || mSelectedQualifier < 0) return VRIQ_ERR_NO_DATA;
  const policyQualifierStruct& q = mCertPolicyStruct[mSelectedPolicy].qualifiers[mSelectedQualifier];
  if (index >= q.noticeNumbers.size()) return VRIQ_ERR_BAD_PARAMETER;
  const integerStruct& n = fromBack(q.noticeNumbers, index);
  if (length) *length = n.length;
  if (value) *value = n.value;
  if (text) *text = n.text.c_str();
  return 0;
}
