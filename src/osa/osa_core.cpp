/*
 * Keeps the started state of the layer in two process-wide atomics, hands out heap context
 * records, and wraps the pthread mutex calls and the system clock. Start sets both atomics and
 * stop clears both. The context, mutex and time calls do not look at that state, so they also work
 * before a start.
 */
#include "osa/osa_core.h"

#include <cstdlib>
#include <ctime>
#include <limits>

std::atomic<uint32_t> osaInitialized{0};
std::atomic<uint32_t> givenModuleHandle{0};

int32_t OSA_Initialize() {
  if (osaInitialized.load() == 0) {
    // The handle is set before the flag, so a thread that sees the flag as 1 during a start also
    // finds the handle nonzero.
    givenModuleHandle = 1;
    osaInitialized = 1;
  }
  return 0;
}

int32_t OSA_Deinitialize() {
  if (osaInitialized.load() == 0 || givenModuleHandle.load() == 0) return OSA_ERR_FAILURE;
  osaInitialized = 0;
  givenModuleHandle = 0;
  return 0;
}

int32_t OSA_GetModuleHandle(int32_t which) {
  return which == 0 ? static_cast<int32_t>(givenModuleHandle.load()) : 0;
}

int32_t OSA_CreateContext(uint32_t value, OSA_CONTEXT** context) {
  if (context == nullptr) return OSA_ERR_FAILURE;
  // Zeroed memory from calloc, which pairs with the free in OSA_DestroyContext; destroying a null
  // context does nothing, since free accepts null.
  auto* record = static_cast<OSA_CONTEXT*>(std::calloc(1, sizeof(OSA_CONTEXT)));
  if (record == nullptr) return OSA_ERR_FAILURE;
  record->tag = OSA_CONTEXT_TAG;
  record->value = value;
  *context = record;
  return 0;
}

int32_t OSA_DestroyContext(OSA_CONTEXT* context) {
  std::free(context);
  return 0;
}

int32_t OSA_YieldExecution(uint32_t) { return 0; }
int32_t OSA_Delay(uint32_t) { return 0; }
int32_t OSA_DisableShutDownEvents() { return 0; }

int32_t OSA_mutex_init(OSA_MUTEX* mutex) { return pthread_mutex_init(mutex, nullptr); }
int32_t OSA_mutex_destroy(OSA_MUTEX* mutex) { return pthread_mutex_destroy(mutex); }
int32_t OSA_mutex_lock(OSA_MUTEX* mutex) { return pthread_mutex_lock(mutex); }
int32_t OSA_mutex_trylock(OSA_MUTEX* mutex) { return pthread_mutex_trylock(mutex); }
int32_t OSA_mutex_unlock(OSA_MUTEX* mutex) { return pthread_mutex_unlock(mutex); }

namespace {

// Seconds since 1970, held at the largest value the 32-bit result can carry.
int32_t nowSeconds() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // A clock set before 1970 counts as 0, and so does the -1 that time returns on failure.
  if (now < 0) return 0;
  const int64_t max = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(now > max ? max : now);
}

}  // namespace

int32_t OSA_GetSecMsec(uint32_t* seconds, uint32_t* milliseconds) {
  const int32_t now = nowSeconds();
  *seconds = static_cast<uint32_t>(now);
  *milliseconds = 0;
  return now;
}

int32_t OSA_GetTODULong(uint32_t) { return nowSeconds(); }
