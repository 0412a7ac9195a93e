// CX509: the signed envelope, TBSCertificate fields, names, validity, key and algorithms.
#include <cstddef>
#include <cstring>
#include <new>

#include "osa/no_memory.h"
#include "toolkit/x509/known_oid_text.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/crl_records.h"
#include "toolkit/x509/signature_algorithms.h"
#include "toolkit/x509/template_fields.h"
#include "toolkit/x509/x509_time.h"
#include "vriq/vriq_codes.h"

namespace {

// Decodes a BER-encoded certificate into the members of a CX509. Decode takes the signed envelope
// apart, copies its three parts into memory the object owns, then reads fields, names, validity,
// key, extensions and signature algorithm from that copy. The QASN1_entryBlock members point into
// mCopy, so they are valid only as long as it is and are cleared with it. A failing step skips the
// later ones and the object ends up empty. In the templates a slot with tag 0 receives the whole
// element including its header, while a slot with a given tag receives only the contents.
constexpr QASN1_templateEntry QASN1_SignedField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0x03, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

// The slot numbers are the indexes used on mTbsFields elsewhere: 0 version, 3 issuer, 4 validity,
// 5 subject, 6 public key, 9 extensions. Renumbering a row means changing those uses too.
constexpr QASN1_templateEntry QASN1_TBSCertificateField[] = {
    {0, 0xA0, QASN1_OPTIONAL},  {1, 0x02, QASN1_MANDATORY}, {2, 0, QASN1_MANDATORY},
    {3, 0, QASN1_MANDATORY},    {4, 0, QASN1_MANDATORY},    {5, 0, QASN1_MANDATORY},
    {6, 0, QASN1_MANDATORY},    {7, 0x81, QASN1_OPTIONAL},  {8, 0x82, QASN1_OPTIONAL},
    {9, 0xA3, QASN1_OPTIONAL},  {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_ValidityField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_SubjectPublicKeyInfoField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0x03, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_RSAPublicKeyField[] = {
    {0, 0x02, QASN1_MANDATORY}, {1, 0x02, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

// AlgorithmIdentifier: the algorithm's identifier element and its optional parameters.
constexpr QASN1_templateEntry kAlgorithmIdentifierField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kObjectIdentifier = 0x06;

// The identifier element of an AlgorithmIdentifier and its text.
int32_t algorithmOf(const QASN1_entryBlock& algorithmIdentifier, QASN1_entryBlock* oid,
                    char16_t* text) {
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodePtrLen(algorithmIdentifier.data, algorithmIdentifier.length, slots,
                         kAlgorithmIdentifierField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  // Template tag 0 lets an element of another type into this slot, so the tag octet is tested
  // here. The length test comes first because an empty slot has no data[0] to read.
  if (slots[0].length == 0 || slots[0].data[0] != kObjectIdentifier) return VRIQ_ERR_DECODE;
  *oid = slots[0];
  return X509_OidText(slots[0].data, slots[0].length, text);
}

// Caps only the upper end: a time beyond kMaxSeconds32 becomes kMaxSeconds32 instead of wrapping
// in the cast to 32 bits.
int32_t saturated(int64_t seconds) {
  return seconds > kMaxSeconds32 ? static_cast<int32_t>(kMaxSeconds32) : static_cast<int32_t>(seconds);
}

// Bits of a big-endian unsigned number: leading zero octets skipped; 0 when all are zero.
uint32_t bitSize(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  while (i < n && p[i] == 0) ++i;
  if (i == n) return 0;
  uint32_t top = 0;
  for (uint8_t b = p[i]; b != 0; b >>= 1) ++top;
  // The first non-zero octet counts only its used bits, the octets after it eight each. A modulus
  // of 257 octets starting 00 80 gives i = 1 and top = 8, so 8 * 255 + 8 = 2048.
  return 8 * (n - i - 1) + top;
}

}  // namespace

CX509::CX509() : mCopyRoom(0) { InitializeMemory(); }

CX509::~CX509() = default;

// Every record is emptied; the buffers of the copy, the lists and the texts stay for the
// next decode, so that a reused object does not allocate again.
void CX509::InitializeMemory() {
  mCopyLength = 0;
  mTBS = mSignatureAlgorithm = mSignature = QASN1_entryBlock{};
  for (QASN1_entryBlock& b : mTbsFields) b = QASN1_entryBlock{};
  mKeyFields[0] = mKeyFields[1] = QASN1_entryBlock{};
  mRsaFields[0] = mRsaFields[1] = QASN1_entryBlock{};
  mVersion = 0;
  mSignatureAlgorithmFlag = 0;
  mSignatureAlgorithmText[0] = 0;
  mIssuerName[0] = 0;
  mIssuerNameFlags = 0;
  std::memset(&mNotBefore, 0, sizeof mNotBefore);
  std::memset(&mNotAfter, 0, sizeof mNotAfter);
  mNotBeforeSeconds = mNotAfterSeconds = 0;
  mSubjectName[0] = 0;
  mSubjectNameFlags = 0;
  mPublicKeyAlgorithmType = 0;
  mPublicKeyAlgorithmText[0] = 0;
  mKeySize = 0;

  mExtensions.clear();
  mWalkCursor = 0;
  mBasicConstraintsPresent = 0;
  mCA = 0;
  mPathLength = 0;
  mKeyUsage = 0;
  // Most lists are empty for most certificates: emptying those costs nothing.
  auto empty = [](auto& list) {
    if (!list.empty()) list.clear();
  };
  empty(mSubjectAltNames);
  empty(mIssuerAltNames);
  mAuthorityKeyId = mSubjectKeyId = QASN1_entryBlock{};
  empty(mExtKeyUsage);
  empty(mAuthInfoAccess);
  empty(mCRLDistPts);
  empty(mDistPointNames);
  mSelectedDistPt = -1;
  empty(mCertPolicyStruct);
  empty(mPolicyQualifiers);
  empty(mNoticeNumbers);
  mSelectedPolicy = -1;
  mSelectedQualifier = -1;
  // The blocks only, and only after a decode wrote them: the texts after the blocks are read
  // only once the extension decoded.
  if (mTalvorWritten) {
    std::memset(static_cast<void*>(&mTalvor), 0, offsetof(talvorExtensionStruct, versionText));
    mTalvor.versionText[0] = 0;
    mTalvor.uriText[0] = 0;
    mTalvor.state = -1;
    mTalvorWritten = false;
  }
  mOCSPNoCheck = 0;
  if (mCRL) mCRL.reset();
  mTexts.Clear();
}

void CX509::FreeMemory() {
  InitializeMemory();
  // What the object holds goes too: a caller frees memory.
  mCopy.reset();
  mCopyRoom = 0;
  std::vector<extensionStruct>().swap(mExtensions);
  mSubjectAltNames.release();
  mIssuerAltNames.release();
  std::vector<extKeyUsageStruct>().swap(mExtKeyUsage);
  std::vector<authInfoAccessStruct>().swap(mAuthInfoAccess);
  std::vector<crlDistPointStruct>().swap(mCRLDistPts);
  mDistPointNames.release();
  std::vector<certPolicyStruct>().swap(mCertPolicyStruct);
  mPolicyQualifiers.release();
  mNoticeNumbers.release();
  mTexts = X509TextArena();
}

int32_t CX509::decodeSigned(const uint8_t* der, uint32_t length) {
  QASN1_entryBlock parts[3] = {};
  if (QASN1_decodePtrLen(der, length, parts, QASN1_SignedField) != 0) return VRIQ_ERR_DECODE;
  const uint64_t total = static_cast<uint64_t>(parts[0].length) + parts[1].length + parts[2].length;
  // The input may lie in the buffer itself (a caller passing an accessor's octets back):
  // then the copy goes to a new one, as it does when the buffer is too small.
  const uint8_t* room = mCopy.get();
  const bool inside = room != nullptr && der < room + mCopyRoom && room < der + length;
  std::unique_ptr<uint8_t[]> fresh;
  if (room == nullptr || total > mCopyRoom || inside) {
    fresh.reset(new (std::nothrow) uint8_t[total == 0 ? 1 : total]);
    if (!fresh) return VRIQ_ERR_NO_MEMORY;
  }
  uint8_t* at = fresh ? fresh.get() : mCopy.get();
  QASN1_entryBlock* mine[3] = {&mTBS, &mSignatureAlgorithm, &mSignature};
  for (int i = 0; i < 3; ++i) {
    if (parts[i].length != 0) std::memcpy(at, parts[i].data, parts[i].length);
    *mine[i] = QASN1_entryBlock{at, parts[i].length};
    at += parts[i].length;
  }
  if (fresh) {
    mCopy.swap(fresh);
    mCopyRoom = static_cast<uint32_t>(total);
  }
  mCopyLength = static_cast<uint32_t>(total);
  return 0;
}

// Needs mTbsFields filled. A key that is not RSA is no error: its algorithm text is kept, while
// type and size are 0. For RSA the BIT STRING contents are decoded once more to reach the modulus
// and exponent.
int32_t CX509::decodeKey() {
  const QASN1_entryBlock& spki = mTbsFields[6];
  if (QASN1_decodePtrLen(spki.data, spki.length, mKeyFields, QASN1_SubjectPublicKeyInfoField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  QASN1_entryBlock oid{};
  if (int32_t rc = algorithmOf(mKeyFields[0], &oid, mPublicKeyAlgorithmText)) return rc;
  // Comparing the lengths first keeps memcmp within RSAEncryption.
  if (oid.length != sizeof RSAEncryption || std::memcmp(oid.data, RSAEncryption, oid.length) != 0) {
    mPublicKeyAlgorithmType = 0;
    mKeySize = 0;
    return 0;
  }
  mPublicKeyAlgorithmType = 1;
  if (QASN1_decodePtrLen(mKeyFields[1].data, mKeyFields[1].length, mRsaFields,
                         QASN1_RSAPublicKeyField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  mKeySize = bitSize(mRsaFields[0].data, mRsaFields[0].length);
  return 0;
}

int32_t CX509::Decode(const uint8_t* der, uint32_t length) {
  if (der == nullptr || length == 0 || der[0] != kSequence) return VRIQ_ERR_DECODE;
  if (QASN1_lengthBER(der, length) == 0) return VRIQ_ERR_DECODE;
  // The input may lie in the CRL this object holds: that goes only once the copy is made.
  std::unique_ptr<crlMembers> held = std::move(mCRL);
  InitializeMemory();
  const int32_t decoded = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    int32_t rc = decodeSigned(der, length);
    if (rc == 0 &&
        (QASN1_decodePtrLen(mTBS.data, mTBS.length, mTbsFields, QASN1_TBSCertificateField) != 0 ||
         !X509_EveryElementTaken(mTBS, mTbsFields, sizeof mTbsFields / sizeof mTbsFields[0]))) {
      rc = VRIQ_ERR_DECODE;
    }
    if (rc == 0) {
      const QASN1_entryBlock& version = mTbsFields[0];
      if (version.length == 0) {
        mVersion = 1;
      } else if (version.length == 3 && version.data[0] == 0x02 && version.data[1] == 0x01) {
        mVersion = version.data[2] + 1u;
        if (mVersion > 3) mVersion = 0;
      } else {
        mVersion = 0;
      }
      rc = PKI_DecodeCertNames(mTbsFields[3].data, mTbsFields[3].length, mIssuerName, kCertNameRoom,
                               &mIssuerNameFlags);
    }
    if (rc == 0) {
      QASN1_entryBlock times[2] = {};
      if (QASN1_decodePtrLen(mTbsFields[4].data, mTbsFields[4].length, times, QASN1_ValidityField) != 0) {
        rc = VRIQ_ERR_DECODE;
      } else {
        // A time that does not decode leaves the cleared time: not an error.
        QASN1_DecodeTimeLen(&mNotBefore, times[0].data, times[0].length);
        QASN1_DecodeTimeLen(&mNotAfter, times[1].data, times[1].length);
        mNotBeforeSeconds = saturated(UTCTMtoSeconds(mNotBefore));
        mNotAfterSeconds = saturated(UTCTMtoSeconds(mNotAfter));
      }
    }
    if (rc == 0) {
      rc = PKI_DecodeCertNames(mTbsFields[5].data, mTbsFields[5].length, mSubjectName,
                               kCertNameRoom, &mSubjectNameFlags);
    }
    if (rc == 0) rc = decodeKey();
    if (rc == 0) {
      mBasicConstraintsPresent = 0;
      if (mTbsFields[9].length != 0) {
        rc = buildExtensionList();
        if (rc == 0) rc = walkAll();
      }
    }
    if (rc == 0) {
      QASN1_entryBlock oid{};
      rc = algorithmOf(mSignatureAlgorithm, &oid, mSignatureAlgorithmText);
      if (rc == 0) mSignatureAlgorithmFlag = SignatureTypeFlag(oid.data, oid.length);
    }
    return rc;
  });
  if (decoded != 0) InitializeMemory();
  return decoded;
}
