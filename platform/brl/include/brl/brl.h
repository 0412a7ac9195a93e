#ifndef BRL_BRL_H
#define BRL_BRL_H

/* BRL system library: lightweight mutexes, atomic counters, process start-up and clean-up. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRL_API __attribute__((visibility("default")))

/* A lightweight mutex. The handle is an id in the library's registry (never a pointer
 * squeezed into 32 bits); 0 is "no mutex". */
typedef uintptr_t BRL_LMutex;

#define BRL_OK                 0
#define BRL_ERR_BAD_ARGUMENT  (-1)  /* null output, unknown or destroyed handle */
#define BRL_ERR_NO_MEMORY     (-2)
#define BRL_ERR_NOT_OWNER     (-3)  /* release by a thread that does not hold the mutex */
#define BRL_ERR_DEADLOCK      (-4)  /* acquire by the thread that already holds it */
#define BRL_ERR_BUSY          (-5)  /* destroy while some thread holds it */
#define BRL_ERR_NOT_STARTED   (-6)  /* clean-up for a process id that was not started */

/* Makes a mutex into *mutex (0 on failure). flags must be 0. */
BRL_API int32_t BRL_LMutexCreate(BRL_LMutex *mutex, uint32_t flags);
BRL_API int32_t BRL_LMutexAcquire(BRL_LMutex mutex);
BRL_API int32_t BRL_LMutexRelease(BRL_LMutex mutex);
/* Destroys the mutex and sets *mutex to 0. */
BRL_API int32_t BRL_LMutexDestroy(BRL_LMutex *mutex);

/* Atomic add or subtract one; the result is the new value. */
BRL_API uint32_t BRL_AtomicIncrement(volatile uint32_t *value);
BRL_API uint32_t BRL_AtomicDecrement(volatile uint32_t *value);

/* Start-up and clean-up of the library for a process, counted per process id. */
BRL_API int32_t BRL_Startup(uint32_t processId, uint32_t flags);
BRL_API int32_t BRL_Cleanup(uint32_t processId);
/* Number of outstanding start-ups for a process id (0 when none). */
BRL_API uint32_t BRL_StartupCount(uint32_t processId);

#ifdef __cplusplus
}
#endif

#endif
