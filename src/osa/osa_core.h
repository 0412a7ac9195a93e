#ifndef VRIQ_OSA_OSA_CORE_H
#define VRIQ_OSA_OSA_CORE_H

// Core of the OS layer under the crypto services client: start and stop, module handle,
// context records, yielding, mutexes and the time of day. Results are signed 32-bit; the
// layer's own failure is OSA_ERR_FAILURE, the mutex calls pass the POSIX error through.

#include <pthread.h>

#include <atomic>
#include <cstdint>

constexpr int32_t OSA_ERR_FAILURE = -2;
constexpr uint32_t OSA_CONTEXT_TAG = 0x11111111;

typedef pthread_mutex_t OSA_MUTEX;

// Made by OSA_CreateContext, owned by the caller until OSA_DestroyContext.
struct OSA_CONTEXT {
  uint32_t tag;  // OSA_CONTEXT_TAG
  uint32_t value;
};

// 1 while the layer is started.
extern std::atomic<uint32_t> osaInitialized;
// The layer's module handle: 1 while started, else 0.
extern std::atomic<uint32_t> givenModuleHandle;

// Idempotent; there is no count, one OSA_Deinitialize undoes any number of them.
int32_t OSA_Initialize();
// OSA_ERR_FAILURE when the layer is not started.
int32_t OSA_Deinitialize();
// givenModuleHandle for which 0, else 0.
int32_t OSA_GetModuleHandle(int32_t which);
int32_t OSA_CreateContext(uint32_t value, OSA_CONTEXT** context);
int32_t OSA_DestroyContext(OSA_CONTEXT* context);

// These return 0 at once.
int32_t OSA_YieldExecution(uint32_t ignored);
int32_t OSA_Delay(uint32_t ignored);
int32_t OSA_DisableShutDownEvents();

int32_t OSA_mutex_init(OSA_MUTEX* mutex);
int32_t OSA_mutex_destroy(OSA_MUTEX* mutex);
int32_t OSA_mutex_lock(OSA_MUTEX* mutex);
int32_t OSA_mutex_trylock(OSA_MUTEX* mutex);
int32_t OSA_mutex_unlock(OSA_MUTEX* mutex);

// Seconds since 1970-01-01 00:00 UTC (saturating), milliseconds always 0; returns the seconds.
int32_t OSA_GetSecMsec(uint32_t* seconds, uint32_t* milliseconds);
int32_t OSA_GetTODULong(uint32_t ignored);

#endif
