#ifndef VRIQ_TOOLKIT_ASN1_BER_ELEMENT_H
#define VRIQ_TOOLKIT_ASN1_BER_ELEMENT_H

// The element descriptor of the BER reader: one header read within a bound.

#include <cstdint>

struct QASN1_element {
  const uint8_t* identifier;  // first identifier octet
  uint32_t available;         // octets available from there
  uint32_t identifierOctets;
  uint32_t lengthOctets;    // 1 for the short and the indefinite form
  const uint8_t* contents;  // a BIT STRING's contents leave out the unused-bits octet
  uint32_t contentsLength;  // indefinite form: up to and including the closing 00 00
  bool indefinite;
};

// Reads identifier and length octets and checks that the element fits `available`. False
// for malformed data: identifier or length octets running past the data, a tag number
// above 31 bits, a length value above 32 bits, contents running past the data, a primitive
// element in indefinite form, a BIT STRING without its unused-bits octet or with more than
// 7 unused bits.
bool QASN1_I_decodeAnyForm(const uint8_t* element, uint32_t available, QASN1_element* out);
// The same; a one-octet tag with a short definite length (most elements) is read in line.
inline bool QASN1_I_decode(const uint8_t* element, uint32_t available, QASN1_element* out) {
  if (element != nullptr && out != nullptr && available >= 2 && (element[0] & 0x1F) != 0x1F &&
      element[0] != 0x03 && element[1] < 0x80 && element[1] <= available - 2) {
    out->identifier = element;
    out->available = available;
    out->identifierOctets = 1;
    out->lengthOctets = 1;
    out->contents = element + 2;
    out->contentsLength = element[1];
    out->indefinite = false;
    return true;
  }
  return QASN1_I_decodeAnyForm(element, available, out);
}

// Identifier, length and contents octets, the unused-bits octet of a BIT STRING included.
inline uint32_t QASN1_I_getLength(const QASN1_element& e) {
  return static_cast<uint32_t>(e.contents - e.identifier) + e.contentsLength;
}

// The contents exactly as encoded (a BIT STRING's with its unused-bits octet).
inline const uint8_t* QASN1_I_rawContents(const QASN1_element& e) {
  return e.identifier + e.identifierOctets + e.lengthOctets;
}
inline uint32_t QASN1_I_rawContentsLength(const QASN1_element& e) {
  return QASN1_I_getLength(e) - e.identifierOctets - e.lengthOctets;
}

// Octets of the encoded length field for a contents length: 1 to 5.
uint32_t QASN1_I_numberOfEncodedLengthOctets(uint32_t length);
// Writes the length field (DER, minimal) and returns its size.
uint32_t QASN1_I_encodeLength(uint32_t length, uint8_t* out);

#endif
