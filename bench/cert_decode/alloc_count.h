#ifndef VRIQ_BENCH_ALLOC_COUNT_H
#define VRIQ_BENCH_ALLOC_COUNT_H

#include <cstdint>

// Calls of malloc, calloc and realloc (operator new goes through malloc) since the start.
uint64_t AllocationCount();

// Heap octets in use (as malloc_usable_size counts them), and the most in use since the
// last ResetPeak. ResetPeak returns the octets in use now, the base of the next peak.
int64_t BytesInUse();
int64_t ResetPeak();
int64_t PeakBytes();

#endif
