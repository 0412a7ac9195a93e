#ifndef VRIQ_TOOLKIT_X509_KNOWN_OID_TEXT_H
#define VRIQ_TOOLKIT_X509_KNOWN_OID_TEXT_H

// The text of an OBJECT IDENTIFIER element, as QASN1_decode_OID_UnicodeLen gives it into a
// room of QASN1_OID_TEXT_ROOM units, with the same results. The identifiers certificates
// and CRLs carry most (extension types, algorithms, key purposes, access methods) are
// converted once and copied from then on.

#include <cstdint>

class X509TextArena;

int32_t X509_OidText(const uint8_t* element, uint32_t available, char16_t* text);

// The same text without a room of the caller's: a known identifier's text is shared (built
// once, never freed), any other is converted and kept in `texts`. Same results as above;
// *text is null on failure. Throws std::bad_alloc.
int32_t X509_OidTextIn(const uint8_t* element, uint32_t available, X509TextArena* texts, const char16_t** text);

// The shared text of a known identifier; null for any other element.
const char16_t* X509_KnownOidText(const uint8_t* element, uint32_t available);

// Only the check: 0 when X509_OidText would give a text, else its error.
int32_t X509_OidTextCheck(const uint8_t* element, uint32_t available);

#endif
