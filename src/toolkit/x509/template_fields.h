#ifndef VRIQ_TOOLKIT_X509_TEMPLATE_FIELDS_H
#define VRIQ_TOOLKIT_X509_TEMPLATE_FIELDS_H

// Checks around a pointer-form template decode. The engine skips what no row takes: a
// field out of order, a second one, anything after the last row. The signed structures
// (TBSCertificate, TBSCertList) must not lose fields that way.

#include <cstdint>

#include "toolkit/asn1/ber_element.h"
#include "toolkit/asn1/qasn1.h"

// Number of elements of a contents run; false when one is malformed.
[[nodiscard]] bool X509_CountElements(const uint8_t* at, uint32_t left, uint32_t* count);

// True when the decode of `element` into slots[0..slotCount) gave a slot to every element of
// its contents (a present field has a non-null slot).
[[nodiscard]] bool X509_EveryElementTaken(const QASN1_entryBlock& element, const QASN1_entryBlock* slots,
                                          uint32_t slotCount);

// The contents to walk of a SEQUENCE (without the closing 00 00 of the indefinite form); false
// when it is malformed or not a SEQUENCE. An empty one misses its mandatory first field.
inline bool X509_SequenceWalk(const uint8_t* element, uint32_t available, const uint8_t** cursor,
                              uint32_t* walk) {
  QASN1_element outer;
  if (!QASN1_I_decode(element, available, &outer)) return false;
  *walk = outer.indefinite ? outer.contentsLength - 2 : outer.contentsLength;
  if (*walk == 0 || element[0] != 0x30) return false;
  *cursor = outer.contents;
  return true;
}

// The pointer-form template decode of two structures read once per CRL entry, written out
// for them: the same results, slots and return values as QASN1_decodePtrLen with the rows
//   Extension: {0, any, mandatory}, {1, 0x01, optional}, {2, 0x04, mandatory}, SEQUENCE
//   RevokedCertificate: {0, 0x02, mandatory}, {1, any, mandatory}, {2, any, optional}, SEQUENCE
// In line: they run once or twice per entry.
[[nodiscard]] inline int32_t X509_SplitExtension(const uint8_t* element, uint32_t available, QASN1_entryBlock* slots) {
  const uint8_t* at;
  uint32_t walk;
  slots[0] = slots[1] = slots[2] = QASN1_entryBlock{};
  if (!X509_SequenceWalk(element, available, &at, &walk)) return -1;
  QASN1_element f;
  if (!QASN1_I_decode(at, walk, &f)) return -1;  // extnID: any element, whole
  uint32_t total = QASN1_I_getLength(f);
  slots[0] = QASN1_entryBlock{at, total};
  at += total;
  walk -= total;
  if (walk == 0) return -1;  // critical absent, extnValue missing
  if (!QASN1_I_decode(at, walk, &f)) return -1;
  if (at[0] == 0x01) {  // critical: its contents
    slots[1] = QASN1_entryBlock{f.contents, f.contentsLength};
    total = QASN1_I_getLength(f);
    at += total;
    walk -= total;
    if (walk == 0) return -1;
    if (!QASN1_I_decode(at, walk, &f)) return -1;
  }
  if (at[0] != 0x04) return 1;  // extnValue: its contents
  slots[2] = QASN1_entryBlock{f.contents, f.contentsLength};
  return 0;
}

[[nodiscard]] inline int32_t X509_SplitRevokedCertificate(const uint8_t* element, uint32_t available,
                                            QASN1_entryBlock* slots) {
  const uint8_t* at;
  uint32_t walk;
  slots[0] = slots[1] = slots[2] = QASN1_entryBlock{};
  if (!X509_SequenceWalk(element, available, &at, &walk)) return -1;
  QASN1_element f;
  if (!QASN1_I_decode(at, walk, &f)) return -1;
  if (at[0] != 0x02) return 1;  // userCertificate: its contents
  slots[0] = QASN1_entryBlock{f.contents, f.contentsLength};
  uint32_t total = QASN1_I_getLength(f);
  at += total;
  walk -= total;
  if (walk == 0) return -1;  // revocationDate missing
  if (!QASN1_I_decode(at, walk, &f)) return -1;  // revocationDate: any element, whole
  total = QASN1_I_getLength(f);
  slots[1] = QASN1_entryBlock{at, total};
  at += total;
  walk -= total;
  if (walk == 0) return 0;  // crlEntryExtensions absent
  if (!QASN1_I_decode(at, walk, &f)) return -1;  // any element, whole
  slots[2] = QASN1_entryBlock{at, QASN1_I_getLength(f)};
  return 0;
}

#endif
