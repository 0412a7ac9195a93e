#ifndef VRIQ_CRYPTO_QXR_STATE_H
#define VRIQ_CRYPTO_QXR_STATE_H

// Process-wide state of the crypto services client. Start and stop run under stateLock;
// every provider call runs under qxrLock. qxrLock is statically initialised and never
// destroyed, because a call may be waiting on it while the client stops.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "osa/osa_core.h"

// 1 while the client is started; written under stateLock (and qxrLock), read anywhere.
extern std::atomic<uint32_t> qxrInitialized;
// Starts minus stops since the last full stop; guarded by stateLock.
extern int32_t InitCounter;
// The handle with which the client identifies itself to the provider; 0 while stopped.
extern std::atomic<uint32_t> hModule;
// Serialises every provider call of the process.
extern OSA_MUTEX qxrLock;
// Serialises start and stop.
extern std::mutex stateLock;

#endif
