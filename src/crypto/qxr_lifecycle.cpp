#include <mutex>

#include "crypto/qxr_client.h"
#include "osa/osa_core.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx.h"

namespace {

// Every stub releases the call lock itself once the provider has returned, so the
// provider's own release must leave the lock alone for it to be released exactly once.
void providerLeavesLockToStub(void*) {}

uint32_t low32(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

}  // namespace

uint32_t generateModuleID(const void* pointer) {
  uint32_t seconds = 0;
  uint32_t milliseconds = 0;
  (void)OSA_GetSecMsec(&seconds, &milliseconds);
  return low32(pointer) ^ low32(&seconds) ^ low32(reinterpret_cast<const void*>(&generateModuleID)) ^
         ((seconds << 10) | milliseconds);
}

int32_t QXR_Init(void* pointer) {
  if (pointer == nullptr) return QXR_ERR_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(stateLock);
  if (qxrInitialized.load() == 1) {
    ++InitCounter;
    return 0;
  }
  hModule.store(generateModuleID(pointer));
  int32_t rc = OSA_Initialize();
  if (rc != 0) {
    hModule.store(0);
    return _TranslateTreloErr(rc);
  }
  rc = QXRX_Hello(hModule.load(), &qxrLock, &providerLeavesLockToStub);
  if (rc != 0) {
    (void)OSA_Deinitialize();
    hModule.store(0);
    return _TranslateTreloErr(rc);
  }
  qxrInitialized.store(1);
  ++InitCounter;
  return 0;
}

void QXR_I_DoShutdown(uint32_t all) {
  std::lock_guard<std::mutex> guard(stateLock);
  if (all == 0) {
    if (--InitCounter > 0) return;
  } else {
    InitCounter = 0;
  }
  if (qxrInitialized.load() != 1) return;
  // Under the call lock: no provider call is running when the module ends, and a stub
  // that waited for the lock sees the client stopped.
  OSA_mutex_lock(&qxrLock);
  (void)QXRX_Goodbye(hModule.load());
  (void)OSA_Deinitialize();
  hModule.store(0);
  qxrInitialized.store(0);
  OSA_mutex_unlock(&qxrLock);
}

void QXR_Shutdown() { QXR_I_DoShutdown(0); }

void QXR_ShutdownAll() { QXR_I_DoShutdown(1); }

int32_t QXR_SetInitFlags(int32_t flags) {
  if (flags != 0) return QXR_ERR_BAD_ARGUMENT;
  return OSA_DisableShutDownEvents();
}
