#ifndef VRIQ_TOOLKIT_X509_EXTENSION_TYPES_H
#define VRIQ_TOOLKIT_X509_EXTENSION_TYPES_H

// Extension identifiers of certificates, CRLs and CRL entries mapped to their type numbers
// (CX509::ExtensionType), compared by the whole DER encoding.

#include <cstdint>

// The type of the whole identifier element oid[0..length); 1 (unknown) when not listed.
uint32_t ExtensionTypeOf(const uint8_t* oid, uint32_t length);

#endif
