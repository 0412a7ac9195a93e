#ifndef VRIQ_CORE_TRACE_TRACE_H
#define VRIQ_CORE_TRACE_TRACE_H

// Diagnostic messages, handed to the host's extended trace. Outside the host, or in a host
// without trace, nothing is traced and the result is 0. Formats are cut at 514 characters
// and line feeds become blanks.

#include <cstdint>

constexpr uint32_t VRIQ_TRACE_CATEGORY = 242;
constexpr uint32_t VRIQ_TRACE_EX_FLAGS = 128;

// String arguments are 8-bit.
int32_t TraceConvert(uint32_t category, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// %s arguments are 16-bit strings; the format itself is 8-bit.
int32_t UnicodeTraceConvert(uint32_t category, const char* format, ...);
int32_t TraceConvertEx(uint32_t category, uint32_t flags, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t UnicodeTraceConvertEx(uint32_t category, uint32_t flags, const char* format, ...);

#endif
