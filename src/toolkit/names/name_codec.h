#ifndef VRIQ_TOOLKIT_NAMES_NAME_CODEC_H
#define VRIQ_TOOLKIT_NAMES_NAME_CODEC_H

// Certificate name text <-> DER Name.
//
// Decoding gives token and value per attribute ("CN=web", "OID{2 5 4 99}=x" for a type
// without a token) in the order of the encoding, joined by "." with no escaping; the
// members of a multi-valued RDN come out like separate RDNs. A BIT STRING or OCTET STRING
// value shows in the RFC 4514 hex form, "#" and the hex of its encoding ("#0403004100"),
// or, where that does not fit the room but its contents do and hold no zero octet, as one
// unit per contents octet (a BIT STRING's without its unused-bits octet);
// a zero octet or unit in any string type is refused. Encoding takes the dotted
// directory form (".CN=a\.b.O=x", a backslash takes the next character literally) and
// writes one attribute per RDN in the order of the text.

#include <cstdint>

// Room, in 16-bit units, of every certificate, request and CRL name text.
inline constexpr uint32_t kCertNameRoom = 514;
// Set in the name flag word when a value is a UTF8String; with the bits 0xF00 equal to
// it the encoder writes UTF8String values.
inline constexpr uint32_t kNameFlagUTF8 = 0x100;
inline constexpr uint32_t kNameFlagStringMask = 0xF00;
// A UTF8String value is cut at this many units.
inline constexpr uint32_t kNameUTF8ValueUnits = 256;

// der: a DER Name (the outer identifier is not checked) within length octets. text gets
// the terminated name text, room is its size in units; flags, when given, gets 0x100 or-ed
// in for a UTF8String value. 0, VRIQ_ERR_BAD_PARAMETER (null der, text or room 0),
// VRIQ_ERR_BUFFER_TOO_SMALL, VRIQ_ERR_DECODE. On an error the text is not terminated.
int32_t PKI_DecodeCertNames(const uint8_t* der, uint32_t length, char16_t* text, uint32_t room,
                            uint32_t* flags);
// The same for a run of RDN SETs without their enclosing element.
int32_t PKI_DecodeRelativeDistinguishedName(const uint8_t* data, uint32_t length, char16_t* text,
                                            uint32_t room, uint32_t* flags);

// The attributes of one RDN given as the contents of its SET (whatever tag carried them).
int32_t PKI_DecodeRDNSetContents(const uint8_t* data, uint32_t length, char16_t* text, uint32_t room,
                                 uint32_t* flags);

// Encodes the dotted name `text` into output (room octets). reserved is not used. On 0
// *length is the size written; on VRIQ_ERR_BUFFER_TOO_SMALL it is the size needed when
// that is known (a null output asks for the size that way). Codes: VRIQ_ERR_NAME_SYNTAX
// (no leading dot, no "=", an unknown token, a trailing backslash), VRIQ_ERR_NAME_NOT_FOUND
// (an empty value, a lone surrogate in a UTF8String value), VRIQ_ERR_BUFFER_TOO_SMALL (a
// value of 2048 units or more, or the output is too small), VRIQ_ERR_BAD_PARAMETER (null
// text or length).
int32_t PKI_EncodeDN(uint32_t flags, int32_t reserved, const char16_t* text, uint8_t* output,
                     uint32_t room, uint32_t* length);

#endif
