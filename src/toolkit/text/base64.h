#ifndef VRIQ_TOOLKIT_TEXT_BASE64_H
#define VRIQ_TOOLKIT_TEXT_BASE64_H

// Base64 with the standard alphabet, with line breaks for armoured text.

#include <cstdint>

// Encodes `length` bytes. After every `line` characters, and after the last full group,
// comes a line break (CR LF when `cr` is set, else LF) and `indent` blanks; a last partial
// group is padded with "=" and followed by a line break. Nothing is written (*written = 0)
// for an empty input or when the whole text would not fit `size`; no terminator.
void enc64(char* out, uint32_t size, uint32_t* written, const uint8_t* in, uint32_t length,
           uint32_t line, uint32_t indent, int32_t cr);

// Decodes NUL-terminated text, skipping bytes outside the alphabet; a partial group at the
// end is dropped. Writes only while at least four bytes of the output remain, so an output
// of 3 bytes or fewer receives nothing.
void dec64(uint8_t* out, uint32_t size, uint32_t* written, const char* text);

#endif
