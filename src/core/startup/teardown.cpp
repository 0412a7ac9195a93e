// Tear-down of the binding, the host's module-state events, and the library's finalizer.

#include <unistd.h>

#include "core/binding/zqc_binding.h"
#include "core/startup/start_state.h"
#include "core/startup/startup.h"
#include "core/startup/zqc_lock.h"
#include "crypto/qxr_client.h"
#include "vriqt/vriqt.h"

using vriq::startup::ZQCLockHold;

namespace {

// Both callers run this after ExitMethod has returned, so the slots are left alone here until
// callsInFlight() has reached 0.
void clearHostSlots() {
  for (int s : {kZQSVTraceSlot, kZQSVTraceExSlot, kZQSRegisterForEventSlot, 39,
                kZQSUnRegisterForEventNoBlockSlot})
    ZQCFunctionTable[s].store(nullptr, std::memory_order_release);
}

void unregisterHandler() {
  (void)ZQSUnRegisterForEventNoBlock(0, ZQS_EVENT_MODULE_STATE, &VRIQAPIChangeModuleStateHandler);
}

}  // namespace

// Blocks with no time limit until callsInFlight() is 0, sleeping kTearDownPollMs milliseconds
// between looks; usleep takes microseconds, hence the factor 1000. The callers here hold ZQCLock
// around it when the lock exists.
int32_t ExitMethod() {
  // New calls are refused from here on; then wait for those already inside the client.
  ZQCFunctionsLoaded.store(0, std::memory_order_release);
  initZQCFunctions();
  (void)VRIQT_ReleaseTrace();
  (void)VRIQT_ReleaseReadCRL();
  while (vriq::binding::callsInFlight() != 0) usleep(vriq::startup::kTearDownPollMs * 1000);
  return 0;
}

// The loader becoming ready initializes the client and ends the registration; the loader or the
// client module unloading tears it down. Other events change nothing, and word4 comes back
// unchanged on every path.
uintptr_t VRIQAPIChangeModuleStateHandler(uintptr_t, uintptr_t, ZQSModuleStateEvent* event,
                                          uintptr_t word4) {
  if (event == nullptr) return word4;
  const uint32_t state = event->stateFlags & ZQS_MODULE_STATE_MASK;
  void* module = event->module;
  if (module == qLoaderHandle.load() && state == ZQS_MODULE_STATE_READY) {
    {
      ZQCLockHold hold;
      // The flag is tested under the lock, so a client already marked as initialized is not set up
      // twice; a nonzero result leaves it at 0.
      if (ZQCInitialized.load() == 0 && InitializeMethod() == 0) ZQCInitialized.store(1);
    }
    unregisterHandler();
    PKIAPIRegisteredForEvent.store(0);
  } else if (module == qLoaderHandle.load() && state == ZQS_MODULE_STATE_UNLOADING) {
    ZQCLockHold hold;
    (void)ExitMethod();
    ZQCInitialized.store(0);
  } else if (module == clientMobinModuleHandle.load() && state == ZQS_MODULE_STATE_UNLOADING) {
    unregisterHandler();
    {
      ZQCLockHold hold;
      (void)ExitMethod();
      ZQCInitialized.store(0);
    }
    clearHostSlots();
  }
  return word4;
}

extern "C" void init_code() {
  BRL_LMutex lock = 0;
  // With 0 stored in ZQCLock, later ZQCLockHold scopes run unlocked.
  if (BRL_LMutexCreate(&lock, 0) != BRL_OK) lock = 0;
  ZQCLock.store(lock);
  if (InitializeMethod() != 0) ZQCInitialized.store(1);
}

extern "C" void fini_code() {
  if (PKIAPIRegisteredForEvent.load() != 0) {
    unregisterHandler();
    PKIAPIRegisteredForEvent.store(0);
  }
  {
    ZQCLockHold hold;
    (void)ExitMethod();
    ZQCInitialized.store(0);
  }
  // The hold above has released the mutex by now; it must not be destroyed while held.
  BRL_LMutex lock = ZQCLock.load();
  if (lock != 0) {
    (void)BRL_LMutexDestroy(&lock);
    ZQCLock.store(0);
  }
  clearHostSlots();
  QXR_ShutdownAll();
  if (inMobin.load() == 0)
    (void)BRL_Cleanup(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(clientMobinModuleHandle.load())));
}
