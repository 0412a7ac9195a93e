#ifndef VRIQ_BENCH_ALLOC_COUNT_H
#define VRIQ_BENCH_ALLOC_COUNT_H

#include <cstdint>

// Calls of malloc, calloc and realloc (operator new goes through malloc) since the start.
uint64_t AllocationCount();

// The most heap octets in use (as malloc_usable_size counts them) between StartPeak and
// StopPeak, over what was in use at the start. Counted only in between, so that the timed
// runs pay for the call count alone; a block made before the start and freed in between
// would lower the figure, so the code measured should free only what it made.
void StartPeak();
int64_t StopPeak();

#endif
