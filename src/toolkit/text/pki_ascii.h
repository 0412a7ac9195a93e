#ifndef VRIQ_TOOLKIT_TEXT_PKI_ASCII_H
#define VRIQ_TOOLKIT_TEXT_PKI_ASCII_H

// PKI ASCII: a printable 8-bit form of a 16-bit string for diagnostics. Units U+0020 to
// U+007E stand for themselves, every other unit is written "[%04X]".

#include <cstdint>

// 0, or VRIQ_ERR_FAILURE for null arguments, a size of 0, or a text that does not fit.
int32_t UnicodeToPKIASCII(const char16_t* in, char* out, uint32_t size);
// Bytes the PKI ASCII form needs, terminator included (1 for null or empty).
uint32_t UnicodeToPKIASCIIStringSize(const char16_t* in);
// Units written (terminator not counted); 0 when either argument is null. The output needs
// room for as many units as the text has bytes, plus one.
int32_t PKIASCIIToUnicode(const char* in, char16_t* out);
// The same into a room of `room` units: VRIQ_ERR_BUFFER_TOO_SMALL when the units and the
// terminator do not fit.
int32_t PKIASCIIToUnicodeLen(const char* in, char16_t* out, uint32_t room);
// Traces an 8-bit format with one %s (category 242), the argument in PKI ASCII form, and
// returns an estimate of the traced length. Any other conversion in the format is traced
// as plain text.
int32_t PKIASCIIprintf(const char* format, const char16_t* ustr);

#endif
