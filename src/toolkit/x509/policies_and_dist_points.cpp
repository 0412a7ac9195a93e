// CX509: certificate policies and CRL distribution points, with their selections.
#include <cstring>
#include <vector>

#include "toolkit/x509/known_oid_text.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/names/utf8_units.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/text_arena.h"
#include "toolkit/x509/last_first.h"
#include "vriq/vriq_codes.h"

namespace {

// The first number is the slot an entry fills. As the slots are read below, a tagged entry such as
// 0xA0 or 0xA2 yields the contents behind the tag, while an entry with 0 yields the whole element,
// header included.
constexpr QASN1_templateEntry QASN1_DistributionPointField[] = {
    {0, 0xA0, QASN1_OPTIONAL}, {1, 0x81, QASN1_OPTIONAL}, {2, 0xA2, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_PolicyInformationField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_PolicyQualifierInfoField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

// Both parts may be absent, so an empty notice is accepted. Slot 0 holds the contents of the
// notice reference, slot 1 the whole text element, whose identifier is needed to choose the
// character decoding.
constexpr QASN1_templateEntry QASN1_UserNoticeField[] = {
    {0, 0x30, QASN1_OPTIONAL}, {1, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

// Written with the 06 08 header, because the slot they are compared with holds the whole element.
constexpr uint8_t PolicyQulaifierCPS[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x01};
constexpr uint8_t PolicyQulaifierUNotice[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x02};

constexpr uint8_t kIA5String = 0x16;
constexpr uint8_t kInteger = 0x02;

// Lengths are compared first, so memcmp reads no further than the shorter of the two could allow.
bool sameOid(const QASN1_entryBlock& b, const uint8_t* der, uint32_t length) {
  return b.length == length && std::memcmp(b.data, der, length) == 0;
}

constexpr uint8_t kBMPString = 0x1E;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 big-endian up to the first zero unit, lone surrogate or odd last octet; `out` has
// room for n / 2 units. Returns the units written.
size_t utf16BePrefix(const uint8_t* p, uint32_t n, char16_t* out) {
  size_t used = 0;
  // The bound i + 1 < n leaves out an odd last octet.
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const char16_t u = static_cast<char16_t>(p[i] << 8 | p[i + 1]);
    if (u == 0 || isLowSurrogate(u)) break;
    if (isHighSurrogate(u)) {
      // The second half of a pair takes octets i + 2 and i + 3. D8 3D DE 00 gives two units, while
      // D8 3D alone, or followed by 00 41, ends the text before the pair.
      if (i + 3 >= n) break;
      const char16_t low = static_cast<char16_t>(p[i + 2] << 8 | p[i + 3]);
      if (!isLowSurrogate(low)) break;
      out[used++] = u;
      out[used++] = low;
      // Skips the low half; the loop itself steps over the high one.
      i += 2;
      continue;
    }
    out[used++] = u;
  }
  return used;
}

// Display text of a string's contents: a BMPString as UTF-16 big-endian, any other type
// as UTF-8; either up to its first bad sequence.
const char16_t* displayText(uint8_t identifier, const uint8_t* p, uint32_t n, X509TextArena* texts) {
  // One unit an octet is enough for both decodings: UTF-16 takes n / 2 units, and UTF-8 at most
  // one unit for each octet. The sum is made in size_t so that the added zero cannot wrap a 32-bit
  // length.
  char16_t* out = texts->Reserve(static_cast<size_t>(n) + 1);
  const size_t used = identifier == kBMPString ? utf16BePrefix(p, n, out) : Utf8PrefixToUnits(p, n, out, n);
  out[used] = 0;
  texts->Commit(used + 1);
  return out;
}

// Decimal text of INTEGER contents up to 8 octets; longer ones in hexadecimal.
const char16_t* integerText(const uint8_t* p, uint32_t n, X509TextArena* texts) {
  // Empty contents give an empty text, and p[0] below is not read.
  if (n == 0) return texts->Add(u"", 0);
  if (n > 8) {
    static const char16_t* digits = u"0123456789abcdef";
    // Two digits an octet, two units for 0x and one for the zero. The octets are printed as they
    // stand, without a sign: 01 followed by eight zero octets gives 0x010000000000000000.
    char16_t* out = texts->Reserve(2ull * n + 3);
    size_t used = 0;
    out[used++] = u'0';
    out[used++] = u'x';
    for (uint32_t i = 0; i < n; ++i) {
      out[used++] = digits[p[i] >> 4];
      out[used++] = digits[p[i] & 15];
    }
    out[used] = 0;
    texts->Commit(used + 1);
    return out;
  }
  // Starting from all ones extends the sign of a short negative number: FF 7F becomes -129, while
  // 00 80 stays 128.
  uint64_t v = (p[0] & 0x80) ? ~0ull : 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | p[i];
  const bool negative = static_cast<int64_t>(v) < 0;
  // Negated as unsigned, so the lowest value also works: 80 followed by seven zero octets has the
  // magnitude 9223372036854775808, which int64_t cannot hold.
  uint64_t magnitude = negative ? ~v + 1 : v;
  char16_t buf[24];
  int k = 0;
  // Digits come out lowest first and are reversed below. The loop runs at least once, so zero
  // gives 0. At most 19 digits and a sign are produced, which fit the 24 units.
  do {
    buf[k++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char16_t text[24];
  size_t used = 0;
  if (negative) text[used++] = u'-';
  while (k > 0) text[used++] = buf[--k];
  return texts->Add(text, used);
}

// Contents of the element at `element` within `available`; false when malformed.
bool contentsOf(const uint8_t* element, uint32_t available, QASN1_element* e) {
  // An indefinite length counts as malformed here. The null and zero checks come first, so an
  // absent or empty slot can be passed in directly.
  return element != nullptr && available != 0 && QASN1_I_decode(element, available, e) && !e->indefinite;
}

// Hands the elements of a run to f one by one, header included, in the order of the encoding. The
// first nonzero result of f ends the walk and is returned; an empty run gives 0 without a call.
template <class F>
int32_t forEach(const uint8_t* at, uint32_t left, F f) {
  while (left > 0) {
    const uint32_t size = QASN1_lengthBER(at, left);
    if (size == 0) return VRIQ_ERR_DECODE;
    if (int32_t rc = f(at, size)) return rc;
    at += size;
    left -= size;
  }
  return 0;
}

// The elements of a contents run; false when one is malformed.
bool countElements(const uint8_t* at, uint32_t left, uint32_t* count) {
  *count = 0;
  // The full walk comes before the decoding passes, so a run that breaks off further on is refused
  // before a record is added.
  return forEach(at, left, [&](const uint8_t*, uint32_t) {
           ++*count;
           return 0;
         }) == 0;
}

}  // namespace

// Fills q, which is an element of mPolicyQualifiers, so nothing may be appended to that vector
// here; the numbers go to mNoticeNumbers and the texts to mTexts instead.
int32_t CX509::decodeUserNotice(const QASN1_entryBlock& qualifier, policyQualifierStruct* q) {
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodePtrLen(qualifier.data, qualifier.length, slots, QASN1_UserNoticeField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  if (slots[0].length != 0) {  // noticeRef contents: organization, noticeNumbers
    QASN1_element org, numbers;
    const uint8_t* at = slots[0].data;
    const uint32_t left = slots[0].length;
    if (!contentsOf(at, left, &org)) return VRIQ_ERR_DECODE;
    // The size of the first element with its header, which is where the numbers begin. When
    // nothing follows, the remaining length is 0 and contentsOf refuses it, so a reference without
    // numbers fails.
    const uint32_t orgSize = QASN1_I_getLength(org);
    if (!contentsOf(at + orgSize, left - orgSize, &numbers)) return VRIQ_ERR_DECODE;
    q->organizationType = at[0];
    q->organization = org.contents;
    q->organizationLength = org.contentsLength;
    q->organizationText = displayText(at[0], org.contents, org.contentsLength, &mTexts);
    // The numbers of all qualifiers share one vector, so a qualifier keeps its start and its
    // count. The start has to be taken before the first one is appended.
    q->firstNoticeNumber = static_cast<uint32_t>(mNoticeNumbers.size());
    const int32_t rc = forEach(numbers.contents, numbers.contentsLength, [&](const uint8_t* p, uint32_t size) {
      QASN1_element n;
      if (!contentsOf(p, size, &n) || p[0] != kInteger || n.contentsLength == 0) return VRIQ_ERR_DECODE;
      integerStruct& number = mNoticeNumbers.emplace_back();
      // Kept as an offset from mCopy, which GetNoticeNumber adds back. This holds only while the
      // value being decoded lies inside mCopy.
      number.offset = static_cast<uint32_t>(n.contents - mCopy.get());
      number.length = n.contentsLength;
      number.text = integerText(n.contents, n.contentsLength, &mTexts);
      // Counted one by one with the append, so the start and count describe just the numbers
      // stored, even when a later one fails.
      ++q->noticeNumberCount;
      return 0;
    });
    if (rc != 0) return rc;
  }
  if (slots[1].length != 0) {  // explicitText, whole
    QASN1_element t;
    if (!contentsOf(slots[1].data, slots[1].length, &t)) return VRIQ_ERR_DECODE;
    // The identifier octet is kept beside the contents, because the contents alone do not tell how
    // the characters are encoded.
    q->explicitTextType = slots[1].data[0];
    q->explicitText = t.contents;
    q->explicitTextLength = t.contentsLength;
    q->explicitTextText = displayText(slots[1].data[0], t.contents, t.contentsLength, &mTexts);
  }
  return 0;
}

// Rebuilds the list of points from the extension value. The lists and the selection are reset
// before parsing, since an index from an earlier value would point into the wrong list. Records
// point into the value, which must stay in memory as long as they are used.
int32_t CX509::decode_CRLDistributionPoints(const uint8_t* value, uint32_t length) {
  mCRLDistPts.clear();
  mDistPointNames.clear();
  mSelectedDistPt = -1;
  QASN1_element outer;
  if (!contentsOf(value, length, &outer)) return VRIQ_ERR_DECODE;
  uint32_t count;
  if (!countElements(outer.contents, outer.contentsLength, &count)) return VRIQ_ERR_DECODE;
  // One allocation for the points; the count comes from the walk above.
  mCRLDistPts.reserve(count);
  return forEach(outer.contents, outer.contentsLength, [&](const uint8_t* at, uint32_t size) {
    QASN1_entryBlock slots[3] = {};
    if (QASN1_decodePtrLen(at, size, slots, QASN1_DistributionPointField) != 0) return VRIQ_ERR_DECODE;
    crlDistPointStruct& point = mCRLDistPts.emplace_back();
    if (slots[0].length != 0) {
      QASN1_element dpName;
      // The slot holds a further element whose own tag tells the two forms of the name apart, so
      // one more header is taken off here.
      if (!contentsOf(slots[0].data, slots[0].length, &dpName)) return VRIQ_ERR_DECODE;
      // The low four bits choose the form: 0xA0 gives 0, 0xA1 gives 1. With other values the point
      // is kept without a name.
      switch (slots[0].data[0] & 0x0F) {
        case 0: {  // fullName, read as GeneralNames whatever its tag
          point.hasFullName = true;
          // Full names and issuers of all points are appended to mDistPointNames, and a point
          // keeps a start index and a count. With 5 names present and 2 added, the start is 5 and
          // the count 2. Indexes stay valid when the vector grows, pointers would not.
          const size_t before = mDistPointNames.size();
          point.firstFullName = static_cast<uint32_t>(before);
          const int32_t rc = decodeGeneralNameRun(dpName.contents, dpName.contentsLength, &mDistPointNames, &mTexts);
          point.fullNameCount = static_cast<uint32_t>(mDistPointNames.size() - before);
          if (rc != 0) return rc;
          break;
        }
        case 1: {  // nameRelativeToCRLIssuer, read as one RDN SET whatever its tag
          char16_t* text = mTexts.Reserve(kCertNameRoom);
          if (int32_t rc = PKI_DecodeRDNSetContents(dpName.contents, dpName.contentsLength, text,
                                                    kCertNameRoom, nullptr)) {
            return rc;
          }
          size_t used = 0;
          while (text[used] != 0) ++used;
          // Commits the measured text with its zero, so the unused rest of the large room is given
          // back.
          mTexts.Commit(used + 1);
          point.hasRelativeName = true;
          point.relativeName = text;
          break;
        }
        default:
          break;
      }
    }
    // The reasons are kept as raw octets without decoding. An empty field is treated like an
    // absent one.
    if (slots[1].length != 0) {
      point.reasons = slots[1].data;
      point.reasonsLength = slots[1].length;
    }
    if (slots[2].length != 0) {
      point.hasCRLIssuer = true;
      const size_t before = mDistPointNames.size();
      point.firstCRLIssuer = static_cast<uint32_t>(before);
      // Unlike slot 0, this slot is already the run of names, so no inner header is taken off. An
      // issuer that is present but empty was skipped above.
      const int32_t rc = decodeGeneralNameRun(slots[2].data, slots[2].length, &mDistPointNames, &mTexts);
      point.crlIssuerCount = static_cast<uint32_t>(mDistPointNames.size() - before);
      if (rc != 0) return rc;
    }
    return 0;
  });
}

// Builds three linked lists: a policy refers to a range of mPolicyQualifiers, and a notice
// qualifier to a range of mNoticeNumbers. They are cleared together with both selections, as an
// index into one means nothing once another is rebuilt.
int32_t CX509::decode_CertificatePolicies(const uint8_t* value, uint32_t length) {
  mCertPolicyStruct.clear();
  mPolicyQualifiers.clear();
  mNoticeNumbers.clear();
  mSelectedPolicy = -1;
  mSelectedQualifier = -1;
  QASN1_element outer;
  if (!contentsOf(value, length, &outer)) return VRIQ_ERR_DECODE;
  uint32_t count;
  if (!countElements(outer.contents, outer.contentsLength, &count)) return VRIQ_ERR_DECODE;
  mCertPolicyStruct.reserve(count);
  return forEach(outer.contents, outer.contentsLength, [&](const uint8_t* at, uint32_t size) {
    QASN1_entryBlock slots[2] = {};
    if (QASN1_decodePtrLen(at, size, slots, QASN1_PolicyInformationField) != 0) return VRIQ_ERR_DECODE;
    certPolicyStruct& policy = mCertPolicyStruct.emplace_back();
    if (int32_t rc = X509_OidTextIn(slots[0].data, slots[0].length, &mTexts, &policy.text)) {
      return rc;
    }
    // Set before the early return, so a policy without qualifiers still has a valid start with a
    // count of 0.
    policy.firstQualifier = static_cast<uint32_t>(mPolicyQualifiers.size());
    if (slots[1].length == 0) return 0;
    QASN1_element qualifiers;
    if (!contentsOf(slots[1].data, slots[1].length, &qualifiers)) return VRIQ_ERR_DECODE;
    return forEach(qualifiers.contents, qualifiers.contentsLength, [&](const uint8_t* q, uint32_t qsize) {
      QASN1_entryBlock fields[2] = {};
      if (QASN1_decodePtrLen(q, qsize, fields, QASN1_PolicyQualifierInfoField) != 0) return VRIQ_ERR_DECODE;
      policyQualifierStruct& record = mPolicyQualifiers.emplace_back();
      // The policy reference stays good through this inner walk, which appends to other vectors
      // but not to mCertPolicyStruct.
      ++policy.qualifierCount;
      if (sameOid(fields[0], PolicyQulaifierCPS, sizeof PolicyQulaifierCPS)) {
        QASN1_element cps;
        // contentsOf goes first: it refuses an empty slot, so reading the identifier at data[0] is
        // in range.
        if (!contentsOf(fields[1].data, fields[1].length, &cps) || fields[1].data[0] != kIA5String) {
          return VRIQ_ERR_DECODE;
        }
        record.kind = 1;
        record.cps = cps.contents;
        record.cpsLength = cps.contentsLength;
        // The IA5String identifier leads displayText to its UTF-8 branch, which reads plain ASCII
        // unchanged.
        record.cpsText = displayText(kIA5String, cps.contents, cps.contentsLength, &mTexts);
        return 0;
      }
      if (sameOid(fields[0], PolicyQulaifierUNotice, sizeof PolicyQulaifierUNotice)) {
        record.kind = 2;
        return decodeUserNotice(fields[1], &record);
      }
      // A qualifier of another type fails the whole extension rather than being skipped.
      return VRIQ_ERR_DECODE;
    });
  });
}

int32_t CX509::CRLDistributionPointsInfo(uint32_t* count) const {
  if (count == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *count = static_cast<uint32_t>(mCRLDistPts.size());
  return 0;
}

// Selects the point that DistributionPointName and CRLIssuer read from. The index follows the
// order of the encoding, unlike that of the policies. The flags and the two counts are zeroed up
// front, but relativeName, reasons and reasonsLength are written just when the point has them, so
// callers go by the flags.
int32_t CX509::CRLDistributionPoint(uint32_t index, uint32_t* flags, const char16_t** relativeName,
                                    const uint8_t** reasons, uint32_t* fullNameCount,
                                    uint32_t* crlIssuerCount, uint32_t* reasonsLength) {
  if (flags) *flags = 0;
  if (fullNameCount) *fullNameCount = 0;
  if (crlIssuerCount) *crlIssuerCount = 0;
  // Dropped before the checks, so a failed call leaves no point selected.
  mSelectedDistPt = -1;
  if (mCRLDistPts.empty()) return VRIQ_ERR_NO_DATA;
  if (index >= mCRLDistPts.size()) return VRIQ_ERR_BAD_PARAMETER;
  mSelectedDistPt = index;
  const crlDistPointStruct& p = mCRLDistPts[index];
  // The flags add up: 1 full name, 2 relative name, 4 reasons, 8 issuer. A point with a full name
  // and an issuer gives 9.
  uint32_t f = 0;
  if (p.hasFullName) {
    f |= 1;
    if (fullNameCount) *fullNameCount = p.fullNameCount;
  }
  if (p.hasRelativeName) {
    f |= 2;
    if (relativeName) *relativeName = p.relativeName;
  }
  if (p.reasons != nullptr) {
    f |= 4;
    if (reasons) *reasons = p.reasons;
    if (reasonsLength) *reasonsLength = p.reasonsLength;
  }
  if (p.hasCRLIssuer) {
    f |= 8;
    if (crlIssuerCount) *crlIssuerCount = p.crlIssuerCount;
  }
  if (flags) *flags = f;
  return 0;
}

// Needs a successful CRLDistributionPoint call first. No selection gives VRIQ_ERR_NO_DATA, while a
// selected point without full names gives VRIQ_ERR_BAD_PARAMETER.
int32_t CX509::DistributionPointName(uint32_t index, uint8_t* kind, const uint8_t** value,
                                     uint32_t* length, const char16_t** text) const {
  if (mSelectedDistPt < 0) return VRIQ_ERR_NO_DATA;
  const crlDistPointStruct& p = mCRLDistPts[mSelectedDistPt];
  if (p.fullNameCount == 0) return VRIQ_ERR_BAD_PARAMETER;
  return altName(mDistPointNames, p.firstFullName, p.fullNameCount, index, kind, value, length, text);
}

int32_t CX509::CRLIssuer(uint32_t index, uint8_t* kind, const uint8_t** value, uint32_t* length,
                         const char16_t** text) const {
  if (mSelectedDistPt < 0) return VRIQ_ERR_NO_DATA;
  const crlDistPointStruct& p = mCRLDistPts[mSelectedDistPt];
  if (p.crlIssuerCount == 0) return VRIQ_ERR_BAD_PARAMETER;
  // Same list as the full names, but the range of the issuers.
  return altName(mDistPointNames, p.firstCRLIssuer, p.crlIssuerCount, index, kind, value, length, text);
}

// Selects the policy that GetPolicyQualifier reads from. The qualifier selection is dropped first,
// since it belongs to the policy chosen before.
int32_t CX509::GetCertificatePolicy(uint32_t index, const char16_t** text, uint32_t* qualifierCount) {
  mSelectedQualifier = -1;
  if (mCertPolicyStruct.empty()) return VRIQ_ERR_NO_DATA;
  if (index >= mCertPolicyStruct.size()) {
    mSelectedPolicy = -1;
    return VRIQ_ERR_BAD_PARAMETER;
  }
  // Index 0 is the last policy: with three, index 0 selects position 2. The check above must come
  // first, as a larger index would wrap around in the subtraction.
  mSelectedPolicy = static_cast<int64_t>(positionFromBack(mCertPolicyStruct, index));
  const certPolicyStruct& p = mCertPolicyStruct[mSelectedPolicy];
  if (text) *text = p.text;
  if (qualifierCount) *qualifierCount = p.qualifierCount;
  return 0;
}

// Reads one qualifier of the selected policy and selects it for GetNoticeNumber. Outputs may be
// null; kind tells which were decoded, 1 for the cps group and 2 for the notice group.
int32_t CX509::GetPolicyQualifier(uint32_t index, uint32_t* kind, uint32_t* cpsLength, const uint8_t** cps,
                                  const char16_t** cpsText, uint32_t* organizationType,
                                  uint32_t* organizationLength, const uint8_t** organization,
                                  const char16_t** organizationText, uint32_t* noticeNumberCount,
                                  uint32_t* explicitTextType, uint32_t* explicitTextLength,
                                  const uint8_t** explicitText, const char16_t** explicitTextText) {
  if (mSelectedPolicy < 0) return VRIQ_ERR_NO_DATA;
  const certPolicyStruct& policy = mCertPolicyStruct[mSelectedPolicy];
  if (policy.qualifierCount == 0) return VRIQ_ERR_NO_DATA;
  if (index >= policy.qualifierCount) {
    mSelectedQualifier = -1;
    return VRIQ_ERR_BAD_PARAMETER;
  }
  // A position in the vector shared by all policies, counted from the back of this policy's range:
  // with a start of 4 and 3 qualifiers, index 0 gives 6 and index 2 gives 4.
  mSelectedQualifier = static_cast<int64_t>(policy.firstQualifier) + (policy.qualifierCount - 1 - index);
  const policyQualifierStruct& q = mPolicyQualifiers[mSelectedQualifier];
  if (kind) *kind = q.kind;
  if (cpsLength) *cpsLength = q.cpsLength;
  if (cps) *cps = q.cps;
  if (cpsText) *cpsText = q.cpsText;
  if (organizationType) *organizationType = q.organizationType;
  if (organizationLength) *organizationLength = q.organizationLength;
  if (organization) *organization = q.organization;
  if (organizationText) *organizationText = q.organizationText;
  if (noticeNumberCount) *noticeNumberCount = q.noticeNumberCount;
  if (explicitTextType) *explicitTextType = q.explicitTextType;
  if (explicitTextLength) *explicitTextLength = q.explicitTextLength;
  if (explicitText) *explicitText = q.explicitText;
  if (explicitTextText) *explicitTextText = q.explicitTextText;
  return 0;
}

// Works after GetCertificatePolicy and then GetPolicyQualifier have both succeeded; choosing
// another policy in between drops the qualifier and gives VRIQ_ERR_NO_DATA.
int32_t CX509::GetNoticeNumber(uint32_t index, uint32_t* length, const uint8_t** value,
                               const char16_t** text) const {
  if (mSelectedPolicy < 0 || mSelectedQualifier < 0) return VRIQ_ERR_NO_DATA;
  const policyQualifierStruct& q = mPolicyQualifiers[mSelectedQualifier];
  // Also covers a qualifier without numbers, where the count is 0 and each index is out of range.
  if (index >= q.noticeNumberCount) return VRIQ_ERR_BAD_PARAMETER;
  // Last-first again: with a start of 5 and 2 numbers, index 0 reads entry 6.
  const integerStruct& n = mNoticeNumbers[q.firstNoticeNumber + (q.noticeNumberCount - 1 - index)];
  if (length) *length = n.length;
  if (value) *value = mCopy.get() + n.offset;
  if (text) *text = n.text;
  return 0;
}
