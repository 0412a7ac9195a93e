#ifndef VRIQ_TOOLKIT_NETSCAPE_NETSCAPE_ROOT_H
#define VRIQ_TOOLKIT_NETSCAPE_NETSCAPE_ROOT_H

// The first certificate of a Netscape certificate sequence: SEQUENCE { type OBJECT
// IDENTIFIER 2.16.840.1.113730.2.5, [0] SEQUENCE OF Certificate }.

#include <cstdint>

// Copies the first certificate of the sequence data[0..length) into a new malloc'd buffer
// (the caller frees it). Both outputs are set to 0 first and hold the copy only on success.
// 0, VRIQ_ERR_CERT_MISSING for any format error (another type, no [0], nothing inside),
// VRIQ_ERR_NO_MEMORY, VRIQ_ERR_BAD_PARAMETER for a null output.
int32_t PKI_DecodeNetscapeRoot(const uint8_t* data, uint32_t length, uint8_t** certificate,
                               uint32_t* certificateLength);

#endif
