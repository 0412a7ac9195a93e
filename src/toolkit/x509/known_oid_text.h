#ifndef VRIQ_TOOLKIT_X509_KNOWN_OID_TEXT_H
#define VRIQ_TOOLKIT_X509_KNOWN_OID_TEXT_H

// The text of an OBJECT IDENTIFIER element, as QASN1_decode_OID_UnicodeLen gives it into a
// room of QASN1_OID_TEXT_ROOM units, with the same results. The identifiers certificates
// and CRLs carry most (extension types, algorithms, key purposes, access methods) are
// converted once and copied from then on.

#include <cstdint>

int32_t X509_OidText(const uint8_t* element, uint32_t available, char16_t* text);

#endif
