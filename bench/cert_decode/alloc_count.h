#ifndef VRIQ_BENCH_ALLOC_COUNT_H
#define VRIQ_BENCH_ALLOC_COUNT_H

#include <cstdint>

// Calls of malloc, calloc and realloc (operator new goes through malloc) since the start.
uint64_t AllocationCount();

#endif
