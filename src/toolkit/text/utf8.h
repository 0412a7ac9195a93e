#ifndef VRIQ_TOOLKIT_TEXT_UTF8_H
#define VRIQ_TOOLKIT_TEXT_UTF8_H

// UTF-8 to and from 16-bit Unicode strings, Basic Multilingual Plane only.

#include <cstdint>

// Sequence length by lead byte: 1 below 0x80, else 2 to 6, or 0 for a byte that cannot lead.
int32_t ldap_x_utf8_charlen(const char* p);
// The same, and 0 for an overlong lead of three bytes or more (reads the second byte).
int32_t ldap_x_utf8_charlen2(const char* p);

// NUL-terminated UTF-8 (null counts as empty) into at most n units. Returns the units
// converted (terminator not counted) or -1 for a sequence that is malformed, overlong
// (C0 and C1 leads included), outside the BMP, a surrogate, or decodes to a zero unit. The
// terminator is written when there is room; when n units are reached before the end of the input
// the conversion stops there, without a terminator. A null output only counts the units.
int32_t utf8s_to_unicodeStr(char16_t* out, const char* in, int32_t n);
// The same for `length` bytes that need not be terminated; a 0 byte among them is -1.
int32_t utf8s_to_unicodeStrLen(char16_t* out, const char* in, uint32_t length, int32_t n);

// One unit as 1 to 3 bytes; 0 when they do not fit the room or the unit is a surrogate,
// which has no UTF-8 form; with a null output the bytes the unit needs.
int32_t unicode_to_utf8(char* out, char16_t unit, int32_t room);
// A string (null counts as empty). With a null output the bytes needed, terminator not
// counted. Otherwise the bytes written; a terminator follows when room remains, and when a
// unit does not fit the rest of the room is filled with zero bytes (and counted). -1 for a
// string with a surrogate unit, which has no UTF-8 form.
int32_t unicodeStr_to_utf8s(char* out, const char16_t* in, int32_t room);

#endif
