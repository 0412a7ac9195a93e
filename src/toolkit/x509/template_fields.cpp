/*
 * Compares the number of elements an encoded structure holds with the number of slots its decode
 * filled, so that an element the decode passed over shows up as a difference.
 */
#include "toolkit/x509/template_fields.h"

#include "toolkit/asn1/ber_element.h"

bool X509_CountElements(const uint8_t* at, uint32_t left, uint32_t* count) {
  *count = 0;
  while (left > 0) {
    const uint32_t size = QASN1_lengthBER(at, left);
    if (size == 0) return false;
    ++*count;
    at += size;
    left -= size;
  }
  return true;
}

bool X509_EveryElementTaken(const QASN1_entryBlock& element, const QASN1_entryBlock* slots, uint32_t slotCount) {
  QASN1_element e;
  if (!QASN1_I_decode(element.data, element.length, &e)) return false;
  // The indefinite form's contents end with the end-of-contents octets, which fill no slot.
  const uint32_t length = e.indefinite ? e.contentsLength - 2 : e.contentsLength;
  uint32_t elements;
  if (!X509_CountElements(e.contents, length, &elements)) return false;
  uint32_t taken = 0;
  // Three elements with slots {p, null, q} give 2, not 3, so the answer is false.
  for (uint32_t i = 0; i < slotCount; ++i) taken += slots[i].data != nullptr ? 1 : 0;
  return taken == elements;
}
