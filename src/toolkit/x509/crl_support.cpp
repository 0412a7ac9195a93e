/*
 * Turns raw CRL pieces into the records that the decoder and accessors share. An Extension element
 * is split into three slots, checked, and described by pointers into the caller's octets, so those
 * octets must outlive the record. Times are reduced to 32-bit seconds, and lookup by type works on
 * records that were decoded with a text arena.
 */
#include "toolkit/x509/known_oid_text.h"
#include "toolkit/x509/crl_support.h"

#include "toolkit/asn1/ber_element.h"
#include "toolkit/oid/oid_text.h"
#include "toolkit/x509/extension_types.h"
#include "toolkit/x509/template_fields.h"
#include "toolkit/x509/x509_time.h"
#include "vriq/vriq_codes.h"

int32_t CRL_DecodeExtension(const uint8_t* element, uint32_t size, extensionStruct* ext, X509TextArena* texts) {
  QASN1_entryBlock slots[3] = {};
  if (X509_SplitExtension(element, size, slots) != 0) return VRIQ_ERR_DECODE;
  // Null data means critical was absent, which is allowed; present but empty is refused.
  if (slots[1].data != nullptr && slots[1].length == 0) return VRIQ_ERR_DECODE;  // a BOOLEAN needs its octet
  // Field by field: a whole-block copy would wait on the two narrower stores that wrote it.
  ext->identifier.data = slots[0].data;
  ext->identifier.length = slots[0].length;
  ext->value.data = slots[2].data;
  ext->value.length = slots[2].length;
  // Absent gives 0, a content octet of FF gives 1 and 00 gives 0.
  ext->criticalFlag = slots[1].length != 0 && slots[1].data[0] != 0 ? 1 : 0;
  ext->identifierText = nullptr;
  if (texts == nullptr) {  // a check only: no type, no text
    ext->type = 0;
    if (int32_t rc = X509_OidTextCheck(slots[0].data, slots[0].length)) return rc;
  } else {
    ext->type = static_cast<uint8_t>(ExtensionTypeOf(slots[0].data, slots[0].length));
    if (int32_t rc = X509_OidTextIn(slots[0].data, slots[0].length, texts, &ext->identifierText)) return rc;
  }
  // Reached only on success, so after an error the record is partly filled and not to be used.
  ext->encoding = element;
  ext->encodingLength = size;
  return 0;
}

void CRL_DecodeTime(const QASN1_entryBlock& element, struct tm* time, int32_t* seconds) {
  QASN1_DecodeTimeLen(time, element.data, element.length);
  // Compared in 64 bits before narrowing: a date in 2040, about 2208988800, becomes 2147483647
  // instead of wrapping negative.
  const int64_t s = UTCTMtoSeconds(*time);
  *seconds = s > kMaxSeconds32 ? static_cast<int32_t>(kMaxSeconds32) : static_cast<int32_t>(s);
}

const extensionStruct* CRL_FindExtension(const extensionStruct* first, uint32_t count, uint32_t type) {
  // Counting down to 1 and reading i - 1 keeps the unsigned index from wrapping; a count of 0
  // never touches first. Of two records with the same type, the later one is returned.
  for (uint32_t i = count; i > 0; --i) {
    const extensionStruct& ext = first[i - 1];
    if (ext.type == type) return &ext;
  }
  return nullptr;
}
