#ifndef VRIQ_CA_ROOTS_DN_SPLIT_H
#define VRIQ_CA_ROOTS_DN_SPLIT_H

// The first component of a dotted DN and the rest, and the Base64 body of a PEM text.

#include <cstddef>
#include <cstdint>

// name (nameUnits of room) := the DN up to its first unescaped "."; parent (parentUnits,
// may be NULL) := what follows that ".". Returns 1 when the DN has no parent part (parent
// untouched), 0 otherwise; VRIQ_ERR_BUFFER_TOO_SMALL when a part does not fit (outputs
// then empty).
int32_t VRIQGetObjectNameFromDN(const char16_t* dn, char16_t* name, size_t nameUnits, char16_t* parent,
                                size_t parentUnits);

// The Base64 body of a PEM text of length bytes: after the line that holds "-----BEGIN"
// (none: from the start), up to "-----END" without the CR and LF before it (none: to the
// end). A "-----BEGIN" without a line feed after it gives an empty body.
void stripExtras(const uint8_t* data, const uint8_t** start, uint32_t* length, uint32_t dataLength);

#endif
