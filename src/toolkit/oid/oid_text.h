#ifndef VRIQ_TOOLKIT_OID_OID_TEXT_H
#define VRIQ_TOOLKIT_OID_OID_TEXT_H

// Object identifier text: the arcs in decimal, separated by blanks, in braces, for example
// {2 5 29 15}. Arcs are unsigned and of any size the encoding holds.

#include <cstdint>

// The room every caller gives, in 16-bit characters.
inline constexpr uint32_t QASN1_OID_TEXT_ROOM = 256;

// element: identifier 06, one short length octet below 16, the contents. Returns 0,
// VRIQ_ERR_BUFFER_TOO_SMALL for a room below 256 (nothing written), VRIQ_ERR_DECODE for
// anything else than such an identifier (an empty one, or one whose last octet has its top
// bit set, included), VRIQ_ERR_BAD_PARAMETER for a null text.
int32_t QASN1_decode_OID_UnicodeLen(const uint8_t* element, uint32_t available, char16_t* text,
                                    uint32_t room);
// The same, trusting the element's own length octet.
int32_t QASN1_decode_OID_Unicode(const uint8_t* element, char16_t* text, uint32_t room);

#endif
