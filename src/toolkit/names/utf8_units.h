#ifndef VRIQ_TOOLKIT_NAMES_UTF8_UNITS_H
#define VRIQ_TOOLKIT_NAMES_UTF8_UNITS_H

// Strict UTF-8 to and from 16-bit units for name values. Overlong forms (C0 and C1 lead
// octets included), encoded surrogates, code points above U+10FFFF and the zero code point
// are refused, so that a name text never ends early or means two encodings.

#include <cstddef>
#include <cstdint>

// Decodes all of in[0..length). Writes at most `limit` units to out (out may be null when
// limit is 0) and never splits a surrogate pair. Returns the units written, or -1 when any
// part of the input is not valid UTF-8 or decodes to a zero unit.
int32_t Utf8ToUnits(const uint8_t* in, uint32_t length, char16_t* out, uint32_t limit);

// Lenient form for display texts: decodes in[0..length) up to the first bad sequence or
// zero code point, writing at most `limit` units (never half a pair). Returns the units
// written.
uint32_t Utf8PrefixToUnits(const uint8_t* in, uint32_t length, char16_t* out, uint32_t limit);

// UTF-8 octets of units[0..count): at most 3 per unit (a surrogate pair gives 4 for its
// two units). Returns the octet count, or -1 for a lone surrogate. out may be null (size
// only); otherwise it must hold the size returned by a size-only call.
int64_t UnitsToUtf8(const char16_t* units, size_t count, uint8_t* out);

#endif
