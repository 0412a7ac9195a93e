#ifndef VRIQ_TOOLKIT_TEXT_NULL_COMPRESS_H
#define VRIQ_TOOLKIT_TEXT_NULL_COMPRESS_H

// Null compression: binary records as bytes without a single 0 byte, so that they can stand
// in a directory text value. 0xE0-0xEE stand for runs of 1 to 15 zero bytes, 0xEF escapes
// the next byte, every other byte stands for itself.

#include <cstdint>

// *room: the output's size on entry, the bytes written on return (not counting the three
// 0x00 bytes that close the output). 0, VRIQ_ERR_BUFFER_TOO_SMALL, or
// VRIQ_ERR_BAD_PARAMETER for null arguments.
int32_t nullCompress(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* room);

// *room likewise, the output closed by one uncounted 0x00. 0, VRIQ_ERR_BUFFER_TOO_SMALL,
// VRIQ_ERR_DECODE for an 0xEF escape without its byte, or VRIQ_ERR_BAD_PARAMETER.
int32_t nullExpand(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* room);

#endif
