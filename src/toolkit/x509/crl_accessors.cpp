// CX509: the CRL header, its entries, entry extensions, CRL extensions and the decoded
// values of the CRL number, delta CRL indicator, reason code and invalidity date.
#include <cstring>
#include <new>

#include "osa/no_memory.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/x509/crl_records.h"
#include "toolkit/x509/crl_support.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/extension_types.h"
#include "toolkit/x509/known_oid_text.h"
#include "toolkit/x509/last_first.h"
#include "toolkit/x509/template_fields.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint8_t kInteger = 0x02;

// What the accessors read while the object holds no CRL.
const crlMembers& noCRL() {
  // Static, so the addresses that CRLGetInfo hands out from it stay valid after the call.
  static const crlMembers empty;
  return empty;
}

void giveExtension(const extensionStruct& ext, CX509::ExtensionType* type, const char16_t** identifierText,
                   uint8_t* critical) {
  if (type) *type = static_cast<CX509::ExtensionType>(ext.type);
  if (identifierText) *identifierText = ext.identifierText;
  if (critical) *critical = ext.criticalFlag;
}

// The INTEGER contents of the first CRL extension of `type` (CRL number, delta indicator).
int32_t integerExtension(const crlMembers& crl, uint32_t type, uint32_t* length, const uint8_t** data) {
  // Cleared first because a CRL that has extensions, but none of this type, returns 0: the caller
  // recognises that case by the zero length and null data. A CRL without any extension returns
  // VRIQ_ERR_NO_DATA instead.
  if (length) *length = 0;
  if (data) *data = nullptr;
  if (crl.extensions.empty()) return VRIQ_ERR_NO_DATA;
  const extensionStruct* ext =
      CRL_FindExtension(crl.extensions.data(), static_cast<uint32_t>(crl.extensions.size()), type);
  if (ext == nullptr) return 0;
  QASN1_element e;
  // The length is tested first, so neither the decoder nor the tag check touches an empty value.
  // The value 02 01 05 gives length 1 and the single content byte 05.
  if (ext->value.length == 0 || !QASN1_I_decode(ext->value.data, ext->value.length, &e) ||
      ext->value.data[0] != kInteger || e.contentsLength == 0) {
    return VRIQ_ERR_DECODE;
  }
  if (length) *length = e.contentsLength;
  if (data) *data = e.contents;
  return 0;
}

}  // namespace

// Lets readers work without a null check. Code that writes through mCRL must first establish that
// it is set, which the methods below do by finding an entry.
const crlMembers& CX509::crl() const { return mCRL ? *mCRL : noCRL(); }

void CX509::CRLGetInfo(const uint8_t** tbs, uint32_t* tbsLength, uint32_t* signatureFlag,
                       const char16_t** signatureAlgorithmText, const uint8_t** signature,
                       uint32_t* signatureLength, uint32_t* version, const char16_t** issuer,
                       const struct tm** thisUpdate, const int32_t** thisUpdateSeconds,
                       const struct tm** nextUpdate, const int32_t** nextUpdateSeconds,
                       uint32_t* entryCount, uint32_t* extensionCount) const {
  const crlMembers& c = crl();
  // Each output is optional. Those that are pointers to dates and seconds refer to the record
  // itself and not to copies, so they are good only as long as that record.
  if (tbs) *tbs = c.tbs.data;
  if (tbsLength) *tbsLength = c.tbs.length;
  if (signatureFlag) *signatureFlag = c.signatureAlgorithmFlag;
  if (signatureAlgorithmText) *signatureAlgorithmText = c.signatureAlgorithmText;
  if (signature) *signature = c.signature.data;
  if (signatureLength) *signatureLength = c.signature.length;
  if (version) *version = c.version;
  if (issuer) *issuer = c.issuer;
  if (thisUpdate) *thisUpdate = &c.thisUpdate;
  if (thisUpdateSeconds) *thisUpdateSeconds = &c.thisUpdateSeconds;
  if (nextUpdate) *nextUpdate = &c.nextUpdate;
  if (nextUpdateSeconds) *nextUpdateSeconds = &c.nextUpdateSeconds;
  if (entryCount) *entryCount = static_cast<uint32_t>(c.entries.size());
  if (extensionCount) *extensionCount = static_cast<uint32_t>(c.extensions.size());
}

int32_t CX509::CRLEntryInfo(uint32_t index, const uint8_t** serial, uint32_t* serialLength,
                            const struct tm** revocation, const int32_t** revocationSeconds,
                            uint32_t* extensionCount) {
  const uint32_t count = static_cast<uint32_t>(crl().entries.size());
  if (index > count) return VRIQ_ERR_BAD_PARAMETER;
  if (count == 0) return VRIQ_ERR_NO_DATA;
  if (index == count) return VRIQ_ERR_BAD_PARAMETER;
  const crlEntryStruct& entry = fromBack(mCRL->entries, index);
  if (serial) *serial = mCRL->copy.get() + entry.serialOffset;
  if (serialLength) *serialLength = entry.serialLength;
  if (revocation) *revocation = &entry.revocation;
  if (revocationSeconds) *revocationSeconds = &entry.revocationSeconds;
  if (extensionCount) *extensionCount = entry.extensionCount;
  mCRL->currentEntry = count - 1 - index;
  mCRL->currentEntryIndex = index;
  return 0;
}

int32_t CX509::CRLExtensionInfo(uint32_t index, ExtensionType* type, const char16_t** identifierText,
                                uint8_t* critical, uint32_t* length, const uint8_t** data) const {
  const std::vector<extensionStruct>& list = crl().extensions;
  // Here an empty list gives VRIQ_ERR_NO_DATA whatever the index, unlike in CRLEntryInfo.
  if (list.empty()) return VRIQ_ERR_NO_DATA;
  if (index >= list.size()) return VRIQ_ERR_BAD_PARAMETER;
  const extensionStruct& ext = fromBack(list, index);
  giveExtension(ext, type, identifierText, critical);
  // Hands out the extension's encoding, whereas CRLEntryExtensionInfo hands out its value alone.
  if (length) *length = ext.encodingLength;
  if (data) *data = ext.encoding;
  return 0;
}

namespace {

// The text of an entry extension's identifier: a known one's shared text, or the one made
// for this extension (by its offset) the first time it was asked for.
int32_t entryExtensionText(const crlMembers& crl, extensionStruct* ext) {
  ext->identifierText = X509_KnownOidText(ext->identifier.data, ext->identifier.length);
  if (ext->identifierText != nullptr) return 0;
  const uint32_t at = static_cast<uint32_t>(ext->encoding - crl.copy.get());
  const auto found = crl.entryTextAt.find(at);
  if (found != crl.entryTextAt.end()) {
    ext->identifierText = found->second;
    return 0;
  }
  if (int32_t rc = X509_OidTextIn(ext->identifier.data, ext->identifier.length, &crl.entryTexts,
                                  &ext->identifierText)) {
    return rc;
  }
  crl.entryTextAt.emplace(at, ext->identifierText);
  return 0;
}

int32_t parseEntryExtensions(const crlMembers& crl, const crlEntryStruct& entry) {
  crl.entryExtensions.clear();
  crl.parsedEntry = -1;
  const uint8_t* at = crl.copy.get() + entry.extensionsOffset;
  uint32_t left = entry.extensionsLength;
  crl.entryExtensions.reserve(entry.extensionCount);
  // The decode checked every extension: what is left is to split them and find the texts.
  while (left > 0) {
    QASN1_element e;
    if (!QASN1_I_decode(at, left, &e)) return VRIQ_ERR_DECODE;
    const uint32_t size = QASN1_I_getLength(e);
    QASN1_entryBlock slots[3];
    if (X509_SplitExtension(at, size, slots) != 0) return VRIQ_ERR_DECODE;
    extensionStruct& ext = crl.entryExtensions.emplace_back();
    ext.identifier.data = slots[0].data;
    ext.identifier.length = slots[0].length;
    ext.value.data = slots[2].data;
    ext.value.length = slots[2].length;
    ext.criticalFlag = slots[1].length != 0 && slots[1].data[0] != 0 ? 1 : 0;
    ext.type = static_cast<uint8_t>(ExtensionTypeOf(slots[0].data, slots[0].length));
    ext.encoding = at;
    ext.encodingLength = size;
    ext.identifierText = nullptr;  // found when a caller asks for it
    at += size;
    left -= size;
  }
  crl.parsedEntry = crl.currentEntry;
  return 0;
}

// The extensions of the current entry, in CRL order; null when there is no current entry
// or it has none. rc tells a failure to make the records (no memory).
extensionStruct* currentEntryExtensions(const crlMembers& crl, uint32_t* count, int32_t* rc) {
  *count = 0;
  *rc = 0;
  if (crl.currentEntry < 0) return nullptr;
  const crlEntryStruct& entry = crl.entries[static_cast<size_t>(crl.currentEntry)];
  if (entry.extensionCount == 0) return nullptr;
  if (crl.parsedEntry != crl.currentEntry) {
    *rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return parseEntryExtensions(crl, entry); });
    if (*rc != 0) {
      crl.entryExtensions.clear();
      crl.parsedEntry = -1;
      return nullptr;
    }
  }
  *count = entry.extensionCount;
  return crl.entryExtensions.data();
}

}  // namespace

int32_t CX509::CRLEntryExtensionInfo(uint32_t index, ExtensionType* type, const char16_t** identifierText,
                                     uint8_t* critical, uint32_t* length, const uint8_t** data) const {
  uint32_t count;
  int32_t rc;
  extensionStruct* first = currentEntryExtensions(crl(), &count, &rc);
  if (first == nullptr) return rc != 0 ? rc : VRIQ_ERR_NO_DATA;
  if (index > count) return VRIQ_ERR_BAD_PARAMETER;
  if (index == count) return VRIQ_ERR_NO_DATA;  // the walk ran off the list
  extensionStruct& ext = first[count - 1 - index];
  if (identifierText != nullptr && ext.identifierText == nullptr) {
    rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return entryExtensionText(crl(), &ext); });
    if (rc != 0) return rc;
  }
  giveExtension(ext, type, identifierText, critical);
  if (length) *length = ext.value.length;
  if (data) *data = ext.value.data;
  return 0;
}

int32_t CX509::CRLNumberInfo(uint32_t* length, const uint8_t** data) const {
  return integerExtension(crl(), X509EXT_CRL_NUMBER, length, data);
}

int32_t CX509::DeltaCRLIndicatorInfo(uint32_t* length, const uint8_t** data) const {
  return integerExtension(crl(), X509EXT_DELTA_CRL_INDICATOR, length, data);
}

int32_t CX509::CRLReasonCodeInfo(uint32_t* reason) const {
  const crlMembers& c = crl();
  if (c.currentEntry < 0) return VRIQ_ERR_NO_DATA;
  const crlEntryStruct& entry = c.entries[static_cast<size_t>(c.currentEntry)];
  switch (entry.reasonState) {
    case crlEntryStruct::kReason:
      if (reason) *reason = entry.reason;
      return 0;
    case crlEntryStruct::kMalformedReason:
      return VRIQ_ERR_DECODE;
    default:
      return VRIQ_ERR_NO_DATA;
  }
}

int32_t CX509::CRLInvalidityDateInfo(const struct tm** time, const int32_t** seconds) {
  uint32_t count;
  int32_t rc;
  const extensionStruct* first = currentEntryExtensions(crl(), &count, &rc);
  if (first == nullptr) return rc != 0 ? rc : VRIQ_ERR_NO_DATA;
  const extensionStruct* ext = CRL_FindExtension(first, count, X509EXT_INVALIDITY_DATE);
  if (ext == nullptr) return VRIQ_ERR_NO_DATA;
  CRL_DecodeTime(ext->value, &mCRL->invalidityDate, &mCRL->invalidityDateSeconds);
  if (time) *time = &mCRL->invalidityDate;
  if (seconds) *seconds = &mCRL->invalidityDateSeconds;
  return 0;
}
