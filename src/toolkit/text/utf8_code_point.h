#ifndef VRIQ_TOOLKIT_TEXT_UTF8_CODE_POINT_H
#define VRIQ_TOOLKIT_TEXT_UTF8_CODE_POINT_H

// The one strict UTF-8 decoding step that the text and name conversions share.

#include <cstdint>

// One code point from in[0..length) at *pos (which must be below length); *pos moves past
// it. -1, with *pos unchanged, for a sequence that is truncated, has a bad continuation
// octet, is overlong (C0 and C1 leads included), encodes a surrogate or lies above
// U+10FFFF, or starts with a continuation octet or F5 to FF.
int32_t Utf8NextCodePoint(const uint8_t* in, uint32_t length, uint32_t* pos);

#endif
