#ifndef VRIQ_TOOLKIT_X509_CX509_H
#define VRIQ_TOOLKIT_X509_CX509_H

// A decoded X.509 certificate (versions 1 to 3) or CRL.
//
// Decode keeps one copy of the certificate's signed parts; every pointer an accessor hands
// out points into that copy, into the object's own members or into the shared texts of
// known identifiers, and stays valid until the next Decode or the destruction of the
// object. The caller's input is never kept (it may be octets the object holds itself). A
// decode refused by its first checks (null input, first octet not 0x30, a length shorter
// than the element) changes nothing; any later failure leaves the object empty, and a
// decode that ran out of memory anywhere (an extension's records included) answers
// VRIQ_ERR_NO_MEMORY. Making an object allocates nothing, and no exception leaves a decode
// or an accessor. A reused object keeps its buffers from one decode to the next;
// FreeMemory releases them.
//
// One thread at a time per object: the extension walk keeps its cursor in the object, and
// the CRL accessors make the selected entry's extension records on demand.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/asn1/qasn1.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/oid/oid_text.h"
#include "toolkit/x509/record_list.h"
#include "toolkit/x509/text_arena.h"

struct crlMembers;
struct VRIQ_CertChain;
struct VRIQT_ENHANCED_VERIFY_OPTIONS;

// The records below keep views into the object's copy and pointers to texts that never
// move until the next decode (the known identifiers' shared texts, or the object's text
// arena); lists whose length is known before they are filled are vectors reserved to it,
// the others record lists, so that a hostile count never copies a list while it grows.

// One extension of the certificate. All pointers point into the object's copy.
struct extensionStruct {
  QASN1_entryBlock identifier{};  // the extnID element, whole
  QASN1_entryBlock value{};       // contents of extnValue: the extension's own encoding
  const uint8_t* encoding = nullptr;  // the whole Extension element
  uint32_t encodingLength = 0;
  uint8_t criticalFlag = 0;  // 1 when critical is present and its first octet is non-zero
  uint8_t type = 0;          // its ExtensionType
  // What the decode's walk gave for it, and whether a walk may give that again without
  // decoding it anew (its type is the only one of its kind in the certificate).
  uint8_t walkResult = 0;
  bool walkKept = false;
  const char16_t* identifierText = nullptr;
};

// One general name. value points into the object's copy; text is the display text for
// the kinds 1, 2, 4, 6, 7 and 8.
struct generalNameStruct {
  uint8_t kind = 0xFF;  // the GeneralName choice 0 to 8; 0xFF until decoded
  bool hasText = false;
  uint32_t length = 0;
  const uint8_t* value = nullptr;
  const char16_t* text = nullptr;
};
using generalNameList = X509RecordList<generalNameStruct>;

struct authInfoAccessStruct {
  uint32_t method = 0;  // 1 OCSP, 2 CA issuers, 0 any other
  bool hasLocation = false;
  generalNameStruct location;
};

struct extKeyUsageStruct {
  uint32_t flag = 0;  // see the extended key usage flags below
  const char16_t* text = nullptr;
};

// One distribution point. Pointers into octets point into the object's copy; its names
// are runs of the object's list of distribution point names.
struct crlDistPointStruct {
  bool hasFullName = false;
  bool hasRelativeName = false;
  bool hasCRLIssuer = false;
  uint32_t reasonsLength = 0;
  const uint8_t* reasons = nullptr;  // unused-bits octet, then the flag octets
  const char16_t* relativeName = nullptr;  // name text of nameRelativeToCRLIssuer
  uint32_t firstFullName = 0, fullNameCount = 0;    // in order
  uint32_t firstCRLIssuer = 0, crlIssuerCount = 0;  // in order
};

// One notice number: the INTEGER's contents (at an offset into the object's copy) and its
// decimal text.
struct integerStruct {
  uint32_t offset = 0;
  uint32_t length = 0;
  const char16_t* text = nullptr;
};

// A qualifier: a CPS pointer (kind 1) or a user notice (kind 2). A text is null where its
// string is absent.
struct policyQualifierStruct {
  uint8_t kind = 0;
  uint8_t organizationType = 0;  // identifier octet of the organization string
  uint8_t explicitTextType = 0;
  uint32_t cpsLength = 0;
  uint32_t organizationLength = 0;
  uint32_t explicitTextLength = 0;
  uint32_t firstNoticeNumber = 0, noticeNumberCount = 0;  // in certificate order, read last-first
  const uint8_t* cps = nullptr;
  const uint8_t* organization = nullptr;
  const uint8_t* explicitText = nullptr;
  const char16_t* cpsText = nullptr;
  const char16_t* organizationText = nullptr;
  const char16_t* explicitTextText = nullptr;
};

struct certPolicyStruct {
  const char16_t* text = nullptr;
  uint32_t firstQualifier = 0, qualifierCount = 0;  // in certificate order, read last-first
};

// The decoded security-attribute extension; every block points into the object's copy
// (tagged rows hold contents, untagged rows whole elements).
struct talvorExtensionStruct {
  QASN1_entryBlock registered[5];  // version, BOOLEAN, PrintableString, URI, GLB extensions
  QASN1_entryBlock glb[4];         // key quality, crypto process quality, class, enterprise ID
  QASN1_entryBlock keyQuality[4];  // enforce, compusec quality, crypto quality, key storage
  QASN1_entryBlock cryptoProcessQuality[4];
  QASN1_entryBlock kqCompusec, cpCompusec;  // first pair of each compusec quality
  QASN1_entryBlock kqCompusecPair[2], cpCompusecPair[2];  // criteria, rating
  QASN1_entryBlock kqCrypto, cpCrypto;
  QASN1_entryBlock kqCryptoPair[2], cpCryptoPair[2];  // module criteria, module rating
  QASN1_entryBlock certificateClass[2];  // class, validity BOOLEAN
  QASN1_entryBlock enterpriseId[3];      // root, registry, enterprise labels
  uint8_t critical;
  int32_t state;  // 0 decoded; -1 absent or malformed
  char16_t versionText[kCertNameRoom];
  char16_t uriText[1028];
};

class CX509 {
 public:
  enum ExtensionType : uint32_t {
    X509EXT_NONE = 0,
    X509EXT_UNKNOWN = 1,
    X509EXT_INVALID = 2,
    X509EXT_AUTHORITY_KEY_ID = 3,
    X509EXT_SUBJECT_KEY_ID = 4,
    X509EXT_KEY_USAGE = 5,
    X509EXT_PRIVATE_KEY_USAGE_PERIOD = 6,
    X509EXT_CERTIFICATE_POLICIES = 7,
    X509EXT_POLICY_MAPPINGS = 8,
    X509EXT_SUBJECT_ALT_NAME = 9,
    X509EXT_ISSUER_ALT_NAME = 10,
    X509EXT_SUBJECT_DIRECTORY_ATTRIBUTES = 11,
    X509EXT_BASIC_CONSTRAINTS = 12,
    X509EXT_NAME_CONSTRAINTS = 13,
    X509EXT_POLICY_CONSTRAINTS = 14,
    X509EXT_CRL_DISTRIBUTION_POINTS = 15,
    X509EXT_EXTENDED_KEY_USAGE = 16,
    X509EXT_AUTHORITY_INFO_ACCESS = 17,
    X509EXT_SECURITY_ATTRIBUTES = 18,
    X509EXT_CRL_NUMBER = 19,
    X509EXT_REASON_CODE = 20,
    X509EXT_HOLD_INSTRUCTION_CODE = 21,
    X509EXT_INVALIDITY_DATE = 22,
    X509EXT_DELTA_CRL_INDICATOR = 23,
    X509EXT_ISSUING_DISTRIBUTION_POINT = 24,
    X509EXT_CERTIFICATE_ISSUER = 25,
    X509EXT_INHIBIT_ANY_POLICY = 26,
    X509EXT_FRESHEST_CRL = 27,
    X509EXT_OCSP_NOCHECK = 28,
  };

  // Extended key usage flags.
  static constexpr uint32_t kAnyExtendedKeyUsage = 1;
  static constexpr uint32_t kServerAuth = 2;
  static constexpr uint32_t kClientAuth = 4;
  static constexpr uint32_t kCodeSigning = 8;
  static constexpr uint32_t kEmailProtection = 16;
  static constexpr uint32_t kTimeStamping = 32;
  static constexpr uint32_t kOCSPSigning = 64;

  // Access methods of an access description.
  static constexpr uint32_t kAccessMethodOCSP = 1;
  static constexpr uint32_t kAccessMethodCAIssuers = 2;

  CX509();
  ~CX509();
  CX509(const CX509&) = delete;
  CX509& operator=(const CX509&) = delete;

  // 0, VRIQ_ERR_DECODE, VRIQ_ERR_NO_MEMORY or VRIQ_ERR_BUFFER_TOO_SMALL (a name longer
  // than its 514 units). A TBSCertificate field out of order, repeated or followed by
  // anything is VRIQ_ERR_DECODE.
  int32_t Decode(const uint8_t* der, uint32_t length);
  void FreeMemory();

  // CRLs (versions 1 and 2). DecodeCRL releases whatever the object held; a decode refused
  // by its first checks (null input, first octet not 0x30, a length shorter than the
  // element) changes nothing, any later failure leaves the object empty. A TBSCertList
  // field out of order, repeated or followed by anything is VRIQ_ERR_DECODE. Entries and
  // extensions are counted last-first: index 0 is the last of the CRL. Null outputs are
  // skipped.
  int32_t DecodeCRL(const uint8_t* der, uint32_t length);
  int32_t DecodeCRL(const uint8_t* der, uint32_t length, const uint8_t** tbs, uint32_t* tbsLength,
                    uint32_t* signatureFlag, const char16_t** signatureAlgorithmText,
                    const uint8_t** signature, uint32_t* signatureLength, uint32_t* version,
                    const char16_t** issuer, const struct tm** thisUpdate,
                    const int32_t** thisUpdateSeconds, const struct tm** nextUpdate,
                    const int32_t** nextUpdateSeconds, uint32_t* entryCount,
                    uint32_t* extensionCount);
  void CRLGetInfo(const uint8_t** tbs, uint32_t* tbsLength, uint32_t* signatureFlag,
                  const char16_t** signatureAlgorithmText, const uint8_t** signature,
                  uint32_t* signatureLength, uint32_t* version, const char16_t** issuer,
                  const struct tm** thisUpdate, const int32_t** thisUpdateSeconds,
                  const struct tm** nextUpdate, const int32_t** nextUpdateSeconds,
                  uint32_t* entryCount, uint32_t* extensionCount) const;
  // Selects the entry that the entry-extension, reason and invalidity accessors read.
  int32_t CRLEntryInfo(uint32_t index, const uint8_t** serial, uint32_t* serialLength,
                       const struct tm** revocation, const int32_t** revocationSeconds,
                       uint32_t* extensionCount);
  // data is the whole Extension element.
  int32_t CRLExtensionInfo(uint32_t index, ExtensionType* type, const char16_t** identifierText,
                           uint8_t* critical, uint32_t* length, const uint8_t** data) const;
  // data is the extnValue contents.
  int32_t CRLEntryExtensionInfo(uint32_t index, ExtensionType* type,
                                const char16_t** identifierText, uint8_t* critical,
                                uint32_t* length, const uint8_t** data) const;
  int32_t CRLNumberInfo(uint32_t* length, const uint8_t** data) const;
  int32_t DeltaCRLIndicatorInfo(uint32_t* length, const uint8_t** data) const;
  // A fullName gives its first general name (kind, value, text); a name relative to the
  // issuer gives its name text in relativeName. Those texts stay until the next
  // IssuingDistPtInfo, decode or destruction, not until the next decode only.
  int32_t IssuingDistPtInfo(uint8_t* kind, const uint8_t** value, uint32_t* valueLength,
                            const char16_t** text, const char16_t** relativeName,
                            bool* onlyContainsUserCerts, bool* onlyContainsCACerts,
                            bool* onlySomeReasons, bool* indirectCRL);
  int32_t CRLReasonCodeInfo(uint32_t* reason) const;
  int32_t CRLInvalidityDateInfo(const struct tm** time, const int32_t** seconds);

  const uint8_t* GetUnsignedCertificate() const { return mTBS.data; }
  uint32_t GetUnsignedCertificateLen() const { return mTBS.length; }
  const uint8_t* GetSignature() const { return mSignature.data; }
  uint32_t GetSignatureLen() const { return mSignature.length; }
  const uint8_t* GetSerialNumber() const { return mTbsFields[1].data; }
  uint32_t GetSerialNumberLen() const { return mTbsFields[1].length; }
  const uint8_t* GetASN1SubjectPublicKeyInfo() const { return mTbsFields[6].data; }
  uint32_t GetASN1SubjectPublicKeyInfoLen() const { return mTbsFields[6].length; }
  const uint8_t* GetASN1AlgorithmIdentifier() const { return mTbsFields[2].data; }
  uint32_t GetASN1AlgorithmIdentifierLen() const { return mTbsFields[2].length; }
  const uint8_t* GetASN1SubjectName() const { return mTbsFields[5].data; }
  uint32_t GetASN1SubjectNameLen() const { return mTbsFields[5].length; }
  const uint8_t* GetASN1IssuerName() const { return mTbsFields[3].data; }
  uint32_t GetASN1IssuerNameLen() const { return mTbsFields[3].length; }
  const uint8_t* GetKeyModulus() const { return mRsaFields[0].data; }
  uint32_t GetKeyModulusLen() const { return mRsaFields[0].length; }
  const uint8_t* GetKeyExponent() const { return mRsaFields[1].data; }
  uint32_t GetKeyExponentLen() const { return mRsaFields[1].length; }
  uint32_t GetKeySize() const { return mKeySize; }
  uint32_t GetPublicKeyAlgorithmType() const { return mPublicKeyAlgorithmType; }
  const char16_t* GetPublicKeyAlgorithmOID() const { return mPublicKeyAlgorithmText; }
  const char16_t* GetSignatureKeyAlgorithmOID() const { return mSignatureAlgorithmText; }
  const char16_t* GetSubjectName() const { return mSubjectName; }
  const char16_t* GetIssuerName() const { return mIssuerName; }
  uint32_t GetSubjectNameFlags() const { return mSubjectNameFlags; }
  uint32_t GetIssuerNameFlags() const { return mIssuerNameFlags; }
  uint32_t GetVersion() const { return mVersion; }
  // The signature-type flag of the outer signatureAlgorithm (0 for an unlisted one).
  uint32_t GetSignatureAlgorithmType() const { return mSignatureAlgorithmFlag; }
  const struct tm* GetStartDate() const { return &mNotBefore; }
  const struct tm* GetEndDate() const { return &mNotAfter; }
  const int32_t* GetStartTime() const { return &mNotBeforeSeconds; }
  const int32_t* GetEndTime() const { return &mNotAfterSeconds; }

  // The extension walk, last extension of the certificate first. Each output may be null.
  // Returns the extension's type, X509EXT_NONE at the end (all outputs cleared).
  uint32_t GetFirstExtension(const char16_t** identifierText, uint8_t* critical,
                             uint32_t* valueLength, const uint8_t** value);
  uint32_t GetNextExtension(const char16_t** identifierText, uint8_t* critical,
                            uint32_t* valueLength, const uint8_t** value);
  uint32_t GetNumberOfExtensions() const { return static_cast<uint32_t>(mExtensions.size()); }

  void GetBasicConstraintsInfo(const uint8_t** cA, const int32_t** pathLength) const;
  void GetBasicConstraintsInfo(const uint8_t** cA, const int32_t** pathLength,
                               const uint32_t** present) const;
  uint16_t GetKeyUsage() const { return mKeyUsage; }

  uint32_t GetNumberOfSubjectAltNames() const { return countOf(mSubjectAltNames); }
  int32_t GetSubjectAltName(uint32_t index, uint8_t* kind, const uint8_t** value,
                            uint32_t* length, const char16_t** text) const;
  uint32_t GetNumberOfIssuerAltNames() const { return countOf(mIssuerAltNames); }
  int32_t GetIssuerAltName(uint32_t index, uint8_t* kind, const uint8_t** value, uint32_t* length,
                           const char16_t** text) const;

  const uint8_t* GetAuthorityKeyIdentifier() const { return mAuthorityKeyId.data; }
  uint32_t GetAuthorityKeyIdentifierLen() const { return mAuthorityKeyId.length; }
  const uint8_t* GetSubjectKeyIdentifier() const { return mSubjectKeyId.data; }
  uint32_t GetSubjectKeyIdentifierLen() const { return mSubjectKeyId.length; }

  uint32_t GetNumberOfExtendedKeyUsages() const {
    return static_cast<uint32_t>(mExtKeyUsage.size());
  }
  // The last purpose of the certificate first.
  int32_t GetExtendedKeyUsage(uint32_t index, uint32_t* flag, const char16_t** text) const;

  void numberOfAuthorityInfoAccess(uint32_t* count) const;
  // The last description of the certificate first.
  int32_t AuthorityInfoAccessInfo(uint32_t index, uint32_t* method, uint8_t* kind,
                                  const uint8_t** value, uint32_t* length,
                                  const char16_t** text) const;

  uint32_t GetOCSPNoCheck() const { return mOCSPNoCheck; }

  // Security attributes. Returns the extension's critical flag (0 or 1) when it decoded,
  // -1 when it is absent or malformed or a one-or-two-octet number has another length,
  // VRIQ_ERR_BAD_PARAMETER for a null output.
  int32_t GetTalvorExtensionInfo(const char16_t** version, const char16_t** uri, uint8_t* kqEnforce,
                                 uint16_t* kqCompusecCriteria, uint16_t* kqCompusecRating,
                                 uint16_t* kqCryptoCriteria, uint16_t* kqCryptoRating,
                                 uint16_t* kqKeyStorage, uint8_t* cpEnforce, uint16_t* cpCompusecCriteria,
                                 uint16_t* cpCompusecRating, uint16_t* cpCryptoCriteria,
                                 uint16_t* cpCryptoRating, uint16_t* cpKeyStorage, uint16_t* certificateClass,
                                 const uint8_t** rootLabel, uint32_t* rootLabelLength,
                                 const uint8_t** enterpriseLabel, uint32_t* enterpriseLabelLength,
                                 const uint8_t** registryLabel, uint32_t* registryLabelLength) const;
  const char16_t* TalvorExtensionVersion() const;
  const char16_t* TalvorExtensionURIReference() const;
  const uint8_t* TalvorExtensionEIDRootLabel() const;
  const uint8_t* TalvorExtensionEIDEnterpriseLabel() const;
  const uint8_t* TalvorExtensionEIDRegistryLabel() const;
  // Numbers of one or two octets, 0 for any other length; they do not look at the state.
  uint16_t TalvorExtensionKeyQCSRating() const;
  uint16_t TalvorExtensionKeyQKeyStorage() const;
  uint16_t TalvorExtensionCryptoProCSRating() const;
  uint16_t TalvorExtensionCryptoProKeyStorage() const;
  uint16_t TalvorExtensionCertificateClass() const;

  // CRL distribution points, in the order of the certificate. Selecting a point (flags 1
  // full name, 2 relative name, 4 reasons, 8 CRL issuer) lets the next two read its names.
  int32_t CRLDistributionPointsInfo(uint32_t* count) const;
  int32_t CRLDistributionPoint(uint32_t index, uint32_t* flags, const char16_t** relativeName,
                               const uint8_t** reasons, uint32_t* fullNameCount,
                               uint32_t* crlIssuerCount, uint32_t* reasonsLength = nullptr);
  int32_t DistributionPointName(uint32_t index, uint8_t* kind, const uint8_t** value,
                                uint32_t* length, const char16_t** text) const;
  int32_t CRLIssuer(uint32_t index, uint8_t* kind, const uint8_t** value, uint32_t* length,
                    const char16_t** text) const;

  // Certificate policies, last one of the certificate first; a policy is selected, then
  // one of its qualifiers (last first), then its notice numbers (last first) are read.
  uint32_t GetNumberOfCertificatePolicies() const {
    return static_cast<uint32_t>(mCertPolicyStruct.size());
  }
  int32_t GetCertificatePolicy(uint32_t index, const char16_t** text, uint32_t* qualifierCount);
  int32_t GetPolicyQualifier(uint32_t index, uint32_t* kind, uint32_t* cpsLength, const uint8_t** cps,
                             const char16_t** cpsText, uint32_t* organizationType,
                             uint32_t* organizationLength, const uint8_t** organization,
                             const char16_t** organizationText, uint32_t* noticeNumberCount,
                             uint32_t* explicitTextType, uint32_t* explicitTextLength,
                             const uint8_t** explicitText, const char16_t** explicitTextText);
  int32_t GetNoticeNumber(uint32_t index, uint32_t* length, const uint8_t** value,
                          const char16_t** text) const;

  // A DER OCSP request (toolkit/ocsp) for the chain's certificates, each node's working
  // data holding its decoded certificate; the CertID records made on the way stay in the
  // chain. On 0 out->data is a malloc'ed buffer the caller frees; on failure out is empty.
  static int32_t EncodeOCSPRequest(uint32_t flags, const VRIQT_ENHANCED_VERIFY_OPTIONS* options,
                                   VRIQ_CertChain* chain, QASN1_entryBlock* out);

  // General names, shared by the extensions and the CRL decoders: a GeneralNames SEQUENCE
  // into a list, one GeneralName element into a record, the texts into `texts`. Bounded by
  // `available`. An rfc822Name, dNSName or URI holding a zero octet is VRIQ_ERR_DECODE.
  // Throws std::bad_alloc (the callers' decode turns it into VRIQ_ERR_NO_MEMORY).
  static int32_t decode_GeneralNames(const uint8_t* value, uint32_t available, generalNameList* list,
                                     X509TextArena* texts);
  static int32_t decode_GeneralName(const uint8_t* element, uint32_t available,
                                    generalNameStruct* record, X509TextArena* texts);
  // The GeneralName elements of a contents run (at least one) appended to list.
  static int32_t decodeGeneralNameRun(const uint8_t* contents, uint32_t length, generalNameList* list,
                                      X509TextArena* texts);

 private:
  void InitializeMemory();
  int32_t decodeSigned(const uint8_t* der, uint32_t length);
  int32_t decodeKey();
  int32_t buildExtensionList();
  int32_t walkAll();
  uint32_t GetExtensionData(const char16_t** identifierText, uint8_t* critical,
                            uint32_t* valueLength, const uint8_t** value);
  int32_t decodeKnownExtension(uint32_t type, const extensionStruct& ext);
  uint32_t decodeWalked(uint32_t type, const extensionStruct& ext, bool* outOfMemory);

  int32_t decode_AuthorityKeyIdentifier(const uint8_t* value, uint32_t length);
  int32_t decode_SubjectKeyIdentifier(const uint8_t* value, uint32_t length);
  void decode_KeyUsageExtension(const uint8_t* value, uint32_t length);
  int32_t decode_BasicConstraints(const uint8_t* value, uint32_t length);
  int32_t decode_ExtendedKeyUsage(const uint8_t* value, uint32_t length);
  int32_t decode_AuthorityInfoAccess(const uint8_t* value, uint32_t length);
  int32_t decode_CRLDistributionPoints(const uint8_t* value, uint32_t length);
  int32_t decode_CertificatePolicies(const uint8_t* value, uint32_t length);
  int32_t decode_TalvorExtension(const uint8_t* value, uint32_t length);

  static uint32_t countOf(const generalNameList& list);
  // Names [first, first + count) of list; the index counts from first.
  static int32_t altName(const generalNameList& list, uint32_t first, uint32_t count, uint32_t index,
                         uint8_t* kind, const uint8_t** value, uint32_t* length,
                         const char16_t** text);
  int32_t decodeUserNotice(const QASN1_entryBlock& qualifier, policyQualifierStruct* q);

  // Signed parts and TBSCertificate fields, all pointing into mCopy. The copy's buffer is
  // kept from one decode to the next while it is large enough.
  std::unique_ptr<uint8_t[]> mCopy;
  uint32_t mCopyLength;
  uint32_t mCopyRoom;
  QASN1_entryBlock mTBS;
  QASN1_entryBlock mSignatureAlgorithm;
  QASN1_entryBlock mSignature;
  QASN1_entryBlock mTbsFields[10];
  QASN1_entryBlock mKeyFields[2];
  QASN1_entryBlock mRsaFields[2];

  uint32_t mVersion;
  uint32_t mSignatureAlgorithmFlag;
  char16_t mSignatureAlgorithmText[QASN1_OID_TEXT_ROOM];
  char16_t mIssuerName[kCertNameRoom];
  uint32_t mIssuerNameFlags;
  struct tm mNotBefore;
  struct tm mNotAfter;
  int32_t mNotBeforeSeconds;
  int32_t mNotAfterSeconds;
  char16_t mSubjectName[kCertNameRoom];
  uint32_t mSubjectNameFlags;
  uint32_t mPublicKeyAlgorithmType;
  char16_t mPublicKeyAlgorithmText[QASN1_OID_TEXT_ROOM];
  uint32_t mKeySize;

  // The decoded CRL; null while the object holds none.
  std::unique_ptr<crlMembers> mCRL;
  const crlMembers& crl() const;
  int32_t decodeCRLParts(const uint8_t* der, uint32_t length);

  // Extensions in the order of the certificate; the walk runs from the back.
  std::vector<extensionStruct> mExtensions;
  size_t mWalkCursor;  // records left to report: the next is mExtensions[mWalkCursor - 1]
  uint32_t mBasicConstraintsPresent;
  uint8_t mCA;
  int32_t mPathLength;
  uint16_t mKeyUsage;
  generalNameList mSubjectAltNames;
  generalNameList mIssuerAltNames;
  QASN1_entryBlock mAuthorityKeyId;
  QASN1_entryBlock mSubjectKeyId;
  std::vector<extKeyUsageStruct> mExtKeyUsage;      // in certificate order, read last-first
  std::vector<authInfoAccessStruct> mAuthInfoAccess;  // in certificate order, read last-first
  std::vector<crlDistPointStruct> mCRLDistPts;
  generalNameList mDistPointNames;  // the full names and CRL issuers of every point
  int64_t mSelectedDistPt;  // -1: none
  std::vector<certPolicyStruct> mCertPolicyStruct;  // in certificate order, read last-first
  X509RecordList<policyQualifierStruct> mPolicyQualifiers;  // of every policy, in certificate order
  X509RecordList<integerStruct> mNoticeNumbers;  // of every qualifier, in certificate order
  int64_t mSelectedPolicy;     // position in mCertPolicyStruct; -1: none
  int64_t mSelectedQualifier;  // position in mPolicyQualifiers; -1: none
  talvorExtensionStruct mTalvor;
  bool mTalvorWritten = true;  // mTalvor may hold something of an earlier decode
  uint32_t mOCSPNoCheck;

  // Texts of the records above (and of the CRL's); emptied with them.
  X509TextArena mTexts;
};

#endif
