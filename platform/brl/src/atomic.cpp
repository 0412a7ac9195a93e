/*
 * Counts with sequentially consistent atomics; decrementing 0 wraps to 4294967295 instead of
 * failing.
 */
#include "brl/brl.h"

extern "C" uint32_t BRL_AtomicIncrement(volatile uint32_t *value) {
  return __atomic_add_fetch(value, 1u, __ATOMIC_SEQ_CST);
}

extern "C" uint32_t BRL_AtomicDecrement(volatile uint32_t *value) {
  return __atomic_sub_fetch(value, 1u, __ATOMIC_SEQ_CST);
}
