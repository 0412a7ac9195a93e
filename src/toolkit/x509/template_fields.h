#ifndef VRIQ_TOOLKIT_X509_TEMPLATE_FIELDS_H
#define VRIQ_TOOLKIT_X509_TEMPLATE_FIELDS_H

// Checks around a pointer-form template decode. The engine skips what no row takes: a
// field out of order, a second one, anything after the last row. The signed structures
// (TBSCertificate, TBSCertList) must not lose fields that way.

#include <cstdint>

#include "toolkit/asn1/qasn1.h"

// Number of elements of a contents run; false when one is malformed.
[[nodiscard]] bool X509_CountElements(const uint8_t* at, uint32_t left, uint32_t* count);

// True when the decode of `element` into slots[0..slotCount) gave a slot to every element of
// its contents (a present field has a non-null slot).
[[nodiscard]] bool X509_EveryElementTaken(const QASN1_entryBlock& element, const QASN1_entryBlock* slots,
                                          uint32_t slotCount);

#endif
