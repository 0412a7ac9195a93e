// CX509::DecodeCRL: the signed envelope, TBSCertList fields, entries and CRL extensions.
#include <cstring>
#include <new>

#include "osa/no_memory.h"
#include "toolkit/x509/known_oid_text.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/x509/crl_records.h"
#include "toolkit/x509/crl_support.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/signature_algorithms.h"
#include "toolkit/x509/template_fields.h"
#include "vriq/vriq_codes.h"

namespace {

// A row gives a slot number, the identifier octet expected and whether the element may be missing.
// A non-zero identifier stores the element's contents; 0 accepts any element and stores it whole,
// identifier and length included. The last row names the enclosing SEQUENCE. Here slots 0 and 1
// keep complete elements, which later templates decode again, while slot 2 keeps the BIT STRING's
// contents.
constexpr QASN1_templateEntry QASN1_SignedField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_MANDATORY}, {2, 0x03, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry QASN1_TBSCertListField[] = {
    {0, 0x02, QASN1_OPTIONAL},  {1, 0, QASN1_MANDATORY},   {2, 0, QASN1_MANDATORY},
    {3, 0, QASN1_MANDATORY},    {4, 0, QASN1_OPTIONAL},    {5, 0x30, QASN1_OPTIONAL},
    {6, 0xA0, QASN1_OPTIONAL},  {0, 0x30, QASN1_END}};

// The same without nextUpdate. The optional whole-element row above takes whatever follows
// thisUpdate; when that is not a time, the CRL has no nextUpdate and the element belongs to
// the entries or the extensions.
constexpr QASN1_templateEntry kTBSCertListWithoutNextUpdate[] = {
    {0, 0x02, QASN1_OPTIONAL}, {1, 0, QASN1_MANDATORY},  {2, 0, QASN1_MANDATORY},
    {3, 0, QASN1_MANDATORY},   {5, 0x30, QASN1_OPTIONAL}, {6, 0xA0, QASN1_OPTIONAL},
    {0, 0x30, QASN1_END}};

constexpr QASN1_templateEntry kAlgorithmIdentifierField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kObjectIdentifier = 0x06;
constexpr uint8_t kUtcTime = 0x17;
constexpr uint8_t kGeneralizedTime = 0x18;

// These are the slot numbers in the first column of both TBSCertList tables, so enum and tables
// must change together. The table without nextUpdate skips 4 but keeps 5 and 6, so kRevoked and
// kExtensions hold after either decode.
enum TbsSlot { kVersion, kSignature, kIssuer, kThisUpdate, kNextUpdate, kRevoked, kExtensions, kTbsSlots };

// Needs a whole element, as the untagged nextUpdate row stores it: the first octet is then the
// identifier, not time text.
bool isTime(const QASN1_entryBlock& b) {
  return b.length != 0 && (b.data[0] == kUtcTime || b.data[0] == kGeneralizedTime);
}

// The contents of a definite SEQUENCE filling [at, at + length) from its start.
int32_t sequenceContents(const uint8_t* at, uint32_t length, const uint8_t** contents,
                         uint32_t* contentsLength) {
  QASN1_element e;
  // The empty case is tested first because at[0] is read here. An indefinite length is refused, so
  // callers can walk the contents by a known length.
  if (length == 0 || !QASN1_I_decode(at, length, &e) || at[0] != kSequence || e.indefinite) {
    return VRIQ_ERR_DECODE;
  }
  *contents = e.contents;
  *contentsLength = e.contentsLength;
  return 0;
}

// QASN1_lengthBER in line, for the loops that run once per entry.
uint32_t elementSize(const uint8_t* at, uint32_t left) {
  QASN1_element e;
  return QASN1_I_decode(at, left, &e) ? QASN1_I_getLength(e) : 0;
}

// The Extensions of one contents run appended to `list`, their texts into `texts`.
int32_t decodeExtensionRun(const uint8_t* at, uint32_t left, std::vector<extensionStruct>* list,
                           X509TextArena* texts) {
  while (left > 0) {
    const uint32_t size = QASN1_lengthBER(at, left);
    if (size == 0) return VRIQ_ERR_DECODE;
    extensionStruct ext;
    if (int32_t rc = CRL_DecodeExtension(at, size, &ext, texts)) return rc;
    list->push_back(ext);
    at += size;
    left -= size;
  }
  return 0;
}

constexpr uint8_t kReasonCodeOid[] = {0x06, 0x03, 0x55, 0x1D, 0x15};
constexpr uint8_t kEnumerated = 0x0A;

// The Extensions of one entry checked and counted, and its last reason code read; their
// records are made on demand.
int32_t checkExtensionRun(const uint8_t* at, uint32_t left, crlEntryStruct* entry) {
  entry->extensionCount = 0;
  while (left > 0) {
    const uint32_t size = elementSize(at, left);
    if (size == 0) return VRIQ_ERR_DECODE;
    extensionStruct ext;
    if (int32_t rc = CRL_DecodeExtension(at, size, &ext, nullptr)) return rc;
    if (ext.identifier.length == sizeof kReasonCodeOid &&
        std::memcmp(ext.identifier.data, kReasonCodeOid, sizeof kReasonCodeOid) == 0) {
      const uint8_t* v = ext.value.data;
      const bool wellFormed = ext.value.length >= 3 && v[0] == kEnumerated && v[1] == 0x01;
      entry->reasonState = wellFormed ? crlEntryStruct::kReason : crlEntryStruct::kMalformedReason;
      entry->reason = wellFormed ? v[2] : 0;
    }
    ++entry->extensionCount;
    at += size;
    left -= size;
  }
  return 0;
}

int32_t decodeEntry(const uint8_t* at, uint32_t size, crlMembers* crl) {
  QASN1_entryBlock fields[3] = {};
  if (X509_SplitRevokedCertificate(at, size, fields) != 0) return VRIQ_ERR_DECODE;
  if (fields[0].length == 0) return VRIQ_ERR_DECODE;  // an INTEGER needs its contents
  crlEntryStruct& entry = crl->entries.emplace_back();
  const uint8_t* base = crl->copy.get();
  entry.serialOffset = static_cast<uint32_t>(fields[0].data - base);
  entry.serialLength = fields[0].length;
  CRL_DecodeTime(fields[1], &entry.revocation, &entry.revocationSeconds);
  if (fields[2].length == 0) return 0;
  const uint8_t* contents;
  uint32_t contentsLength;
  if (int32_t rc = sequenceContents(fields[2].data, fields[2].length, &contents, &contentsLength)) {
    return rc;
  }
  entry.extensionsOffset = static_cast<uint32_t>(contents - base);
  entry.extensionsLength = contentsLength;
  return checkExtensionRun(contents, contentsLength, &entry);
}

int32_t decodeEntries(const QASN1_entryBlock& revoked, crlMembers* crl) {
  uint32_t count;
  if (!X509_CountElements(revoked.data, revoked.length, &count)) return VRIQ_ERR_DECODE;
  crl->entries.reserve(count);
  const uint8_t* at = revoked.data;
  uint32_t left = revoked.length;
  while (left > 0) {
    const uint32_t size = elementSize(at, left);
    if (size == 0) return VRIQ_ERR_DECODE;
    if (int32_t rc = decodeEntry(at, size, crl)) return rc;
    at += size;
    left -= size;
  }
  return 0;
}

// crlExtensions: [0] holding the SEQUENCE of Extensions.
int32_t decodeCRLExtensions(const QASN1_entryBlock& field, crlMembers* crl) {
  const uint8_t* contents;
  uint32_t contentsLength;
  if (sequenceContents(field.data, field.length, &contents, &contentsLength) != 0) return VRIQ_ERR_DECODE;
  uint32_t count;
  if (!X509_CountElements(contents, contentsLength, &count)) return VRIQ_ERR_DECODE;
  crl->extensions.reserve(count);
  const int32_t rc = decodeExtensionRun(contents, contentsLength, &crl->extensions, &crl->texts);
  if (rc == VRIQ_ERR_NO_MEMORY) return rc;
  return rc == 0 ? 0 : VRIQ_ERR_DECODE;
}

// Reads the outer signatureAlgorithm, so crl->tbs plays no part. The identifier row accepts any
// element, which is why the OBJECT IDENTIFIER octet is checked by hand before the text and the
// flag are derived from it.
int32_t decodeSignatureAlgorithm(crlMembers* crl) {
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodePtrLen(crl->signatureAlgorithm.data, crl->signatureAlgorithm.length, slots,
                         kAlgorithmIdentifierField) != 0 ||
      slots[0].length == 0 || slots[0].data[0] != kObjectIdentifier) {
    return VRIQ_ERR_DECODE;
  }
  if (int32_t rc = X509_OidText(slots[0].data, slots[0].length,
                                crl->signatureAlgorithmText)) {
    return rc;
  }
  crl->signatureAlgorithmFlag = SignatureTypeFlag(slots[0].data, slots[0].length);
  return 0;
}

// Expects decodeCRLParts to have filled crl->tbs and crl->signatureAlgorithm. The slots point into
// the CRL's own copy, so the serials and extension records taken from them outlive this call.
int32_t decodeTBSCertList(crlMembers* crl) {
  QASN1_entryBlock f[kTbsSlots] = {};
  if (QASN1_decodePtrLen(crl->tbs.data, crl->tbs.length, f, QASN1_TBSCertListField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  // Without nextUpdate, an entry list starting with 0x30 lands in slot 4 on the first pass. It is
  // not a time, so the second pass puts it in slot 5. The slots are cleared in between so that
  // nothing from the first pass survives.
  if (f[kNextUpdate].length != 0 && !isTime(f[kNextUpdate])) {
    for (QASN1_entryBlock& b : f) b = QASN1_entryBlock{};
    if (QASN1_decodePtrLen(crl->tbs.data, crl->tbs.length, f, kTBSCertListWithoutNextUpdate) != 0) {
      return VRIQ_ERR_DECODE;
    }
  }
  // Matching the template is not enough: this check refuses a TBSCertList holding an element that
  // no slot took.
  if (!X509_EveryElementTaken(crl->tbs, f, kTbsSlots)) return VRIQ_ERR_DECODE;
  // A null data pointer means the field is absent, while zero length with a pointer means present
  // but empty. An absent version gives 1; contents 01 give 1 + 1 = 2; a first octet of 02 gives 3,
  // which is stored as 0 and does not stop the decode.
  if (f[kVersion].data == nullptr) {
    crl->version = 1;
  } else {
    if (f[kVersion].length == 0) return VRIQ_ERR_DECODE;
    crl->version = f[kVersion].data[0] + 1u;
    if (crl->version > 2) crl->version = 0;
  }
  if (int32_t rc = decodeSignatureAlgorithm(crl)) return rc;
  if (int32_t rc = PKI_DecodeCertNames(f[kIssuer].data, f[kIssuer].length, crl->issuer, kCertNameRoom,
                                       nullptr)) {
    return rc;
  }
  // A time that does not decode leaves the cleared time: not an error.
  CRL_DecodeTime(f[kThisUpdate], &crl->thisUpdate, &crl->thisUpdateSeconds);
  // When nextUpdate is absent, its time and seconds keep the zero values they got when the members
  // were created.
  if (f[kNextUpdate].length != 0) CRL_DecodeTime(f[kNextUpdate], &crl->nextUpdate, &crl->nextUpdateSeconds);
  if (f[kRevoked].data != nullptr) {
    if (int32_t rc = decodeEntries(f[kRevoked], crl)) return rc;
  }
  if (f[kExtensions].data != nullptr) {
    if (int32_t rc = decodeCRLExtensions(f[kExtensions], crl)) return rc;
  }
  return 0;
}

}  // namespace

// Copies the three signed parts into one allocation owned by the CRL members.
int32_t CX509::decodeCRLParts(const uint8_t* der, uint32_t length) {
  // These blocks still point into the caller's buffer; the loop below replaces them with blocks in
  // the object's own copy.
  QASN1_entryBlock parts[3] = {};
  if (QASN1_decodePtrLen(der, length, parts, QASN1_SignedField) != 0) return VRIQ_ERR_DECODE;
  mCRL.reset(new (std::nothrow) crlMembers);
  if (!mCRL) return VRIQ_ERR_NO_MEMORY;
  crlMembers& crl = *mCRL;
  // Added in 64 bits so that the sum of three 32-bit lengths cannot wrap before the allocation.
  const uint64_t total = static_cast<uint64_t>(parts[0].length) + parts[1].length + parts[2].length;
  crl.copy.reset(new (std::nothrow) uint8_t[total == 0 ? 1 : total]);
  if (!crl.copy) return VRIQ_ERR_NO_MEMORY;
  crl.copyLength = static_cast<uint32_t>(total);
  uint8_t* at = crl.copy.get();
  QASN1_entryBlock* mine[3] = {&crl.tbs, &crl.signatureAlgorithm, &crl.signature};
  for (int i = 0; i < 3; ++i) {
    // An empty part copies nothing but still gets a non-null position in the copy, with length 0.
    if (parts[i].length != 0) std::memcpy(at, parts[i].data, parts[i].length);
    *mine[i] = QASN1_entryBlock{at, parts[i].length};
    at += parts[i].length;
  }
  return 0;
}

int32_t CX509::DecodeCRL(const uint8_t* der, uint32_t length) {
  if (der == nullptr || length == 0 || der[0] != kSequence) return VRIQ_ERR_DECODE;
  if (QASN1_lengthBER(der, length) == 0) return VRIQ_ERR_DECODE;
  // The input may be the CRL this object holds (a caller passing its octets back): that
  // one goes only once the new one is read.
  std::unique_ptr<crlMembers> held = std::move(mCRL);
  InitializeMemory();
  const int32_t rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    int32_t r = decodeCRLParts(der, length);
    if (r == 0) r = decodeTBSCertList(mCRL.get());
    return r;
  });
  if (rc != 0) InitializeMemory();
  return rc;
}

int32_t CX509::DecodeCRL(const uint8_t* der, uint32_t length, const uint8_t** tbs, uint32_t* tbsLength,
                         uint32_t* signatureFlag, const char16_t** signatureAlgorithmText,
                         const uint8_t** signature, uint32_t* signatureLength, uint32_t* version,
                         const char16_t** issuer, const struct tm** thisUpdate,
                         const int32_t** thisUpdateSeconds, const struct tm** nextUpdate,
                         const int32_t** nextUpdateSeconds, uint32_t* entryCount,
                         uint32_t* extensionCount) {
  const int32_t rc = DecodeCRL(der, length);
  // On failure the outputs are not written, so the caller must test the result before reading
  // them.
  if (rc == 0) {
    CRLGetInfo(tbs, tbsLength, signatureFlag, signatureAlgorithmText, signature, signatureLength, version,
               issuer, thisUpdate, thisUpdateSeconds, nextUpdate, nextUpdateSeconds, entryCount,
               extensionCount);
  }
  return rc;
}
