#ifndef VRIQ_OSA_OSA_RANDOM_H
#define VRIQ_OSA_OSA_RANDOM_H

// Gatherer of system randomness: the buffer is filled from the kernel's generator, then
// cheap system values (clocks, resource usage, ids, the four caller words) are stirred into
// it one byte per step. One pass runs under a process-wide mutex. Cannot fail: 0.

#include <cstdint>

int32_t OSA_GetRandom(void* buffer, uint32_t length, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

#endif
