#ifndef VRIQ_OSA_OSA_MEMORY_H
#define VRIQ_OSA_OSA_MEMORY_H

// Byte-memory functions and 16-bit string sizes of the OS layer.

#include <cstddef>
#include <cstdint>

void* OSA_memcpy(void* dst, const void* src, size_t n);
// Overlapping areas are copied correctly.
void* OSA_memmove(void* dst, const void* src, size_t n);
void* OSA_memset(void* dst, int value, size_t n);
// The first of n bytes equal to the low 8 bits of c, or null.
void* OSA_memchr(const void* p, int c, size_t n);
// 0 for the same pointer or n 0; else the first unequal bytes' difference (a's minus b's,
// as unsigned values).
int32_t OSA_memcmp(const void* a, const void* b, size_t n);
// Bytes of a NUL-terminated 16-bit string with its terminator; 0 for null.
uint32_t OSA_UnicodeSize(const char16_t* s);
// Its characters without the terminator; 0 for null.
uint32_t OSA_UnicodeLength(const char16_t* s);

// A malloc'd copy of n bytes, freed with free(). n 0 gives a block of one byte, so that null
// only ever means no memory; data may then be null.
[[nodiscard]] uint8_t* OSA_CopyBytes(const void* data, size_t n);
// A malloc'd copy of `units` 16-bit units followed by a terminator, freed with free(); null
// when out of memory.
[[nodiscard]] char16_t* OSA_CopyUnits(const char16_t* s, size_t units);

#endif
