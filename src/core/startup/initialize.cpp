// The start-up sequence: decide the run mode, bind the directory client, and in host mode
// hand the toolkit its trace and CRL reader.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "core/binding/zqc_binding.h"
#include "core/binding/zqs_host.h"
#include "core/crl_reader/crl_reader.h"
#include "core/startup/start_state.h"
#include "core/startup/startup.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"

namespace {

// Flushed at once, so the message is out even if the process ends abruptly afterwards.
void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void clearHostSlots(std::initializer_list<int> slots) {
  for (int s : slots) ZQCFunctionTable[s].store(nullptr, std::memory_order_release);
}

// Looks a host service up into its slot; false (with the message printed) when missing.
bool bindHostService(void* mainProgram, const char* symbol, int slot) {
  void* fn = dlsym(mainProgram, symbol);
  if (fn == nullptr) {
    std::printf("We could not get symbol %s. \n", symbol);
    std::fflush(stdout);
    return false;
  }
  ZQCFunctionTable[slot].store(fn, std::memory_order_release);
  return true;
}

// Binds the host's services before the loader is opened. The first three are required, and the
// first one missing ends the start.
int32_t startInHost(void* mainProgram) {
  inMobin.store(1);
  say("We are in Mobin. \n");
  if (!bindHostService(mainProgram, "ZQSRegisterForEvent", kZQSRegisterForEventSlot) ||
      !bindHostService(mainProgram, "ZQSUnRegisterForEventNoBlock", kZQSUnRegisterForEventNoBlockSlot) ||
      !bindHostService(mainProgram, "ZQSVTrace", kZQSVTraceSlot))
    return VRIQ_ERR_FAILURE;
  // Unlike the three above, this service is optional: an adapter takes its place, and the same
  // pointer goes into the slot and to the toolkit.
  void* traceEx = dlsym(mainProgram, "ZQSVTraceEx");
  if (traceEx == nullptr) {
    say("We could not get symbol ZQSVTraceEx, mapping to ZQSVTrace.\n");
    traceEx = reinterpret_cast<void*>(&ZQSVTraceEx2Trace);
  }
  ZQCFunctionTable[kZQSVTraceExSlot].store(traceEx, std::memory_order_release);

  void* loader = dlopen("libqloader.so", RTLD_LAZY);
  if (loader == nullptr) {
    say("We could not get QLoaders's Module Handle. \n");
    return VRIQ_ERR_FAILURE;
  }
  qLoaderHandle.store(loader);
  // In host mode the loader doubles as the directory client, so InitializeMethod binds the client
  // functions from it.
  dclientModuleHandle.store(loader);
  (void)VRIQT_SetTrace(reinterpret_cast<VRIQT_TraceFunction>(traceEx));
  (void)VRIQT_SetReadCRL(&readCRLWithKVR);
  return 0;
}

int32_t startStandAlone() {
  inMobin.store(0);
  const pid_t pid = getpid();
  // The process id is stored as a pointer value, 4242 as 0x1092; it is no module handle and must
  // not be dereferenced or given to dlsym.
  clientMobinModuleHandle.store(reinterpret_cast<void*>(static_cast<uintptr_t>(pid)));
  (void)BRL_Startup(static_cast<uint32_t>(pid), 0);
  std::printf("We are not in Mobin. pid = %d\n", static_cast<int>(pid));
  std::fflush(stdout);
  void* client = dlopen("libkvrsdk.so", RTLD_LAZY);
  if (client == nullptr) {
    std::printf("Could not load libkvrsdk; ccode = %d \n", kStartFailurePrinted);
    std::fflush(stdout);
    return VRIQ_ERR_FAILURE;
  }
  dclientModuleHandle.store(client);
  return 0;
}

}  // namespace

// A return of 0 covers two outcomes: the client is bound and ZQCFunctionsLoaded is 1, or host mode
// waits for the loader's event and it is 0. Callers that need the client must look at the flag,
// not at the result.
int32_t InitializeMethod() {
  initZQCFunctions();
  // Emptied before the mode is known, so a stand-alone start leaves these host slots null.
  clearHostSlots({kZQSVTraceSlot, kZQSVTraceExSlot, kZQSRegisterForEventSlot,
                  kZQSUnRegisterForEventNoBlockSlot});

  // A null path gives the handle of the main program, whose symbols then tell the two modes apart.
  void* mainProgram = dlopen(nullptr, RTLD_LAZY);
  if (mainProgram == nullptr) {
    say("dlopen failed \n");
    return VRIQ_ERR_FAILURE;
  }
  // Only the presence of the symbol counts; it is not called.
  const bool host = dlsym(mainProgram, "MobinGetVersion") != nullptr;
  if (host) clientMobinModuleHandle.store(mainProgram);
  const int32_t rc = host ? startInHost(mainProgram) : startStandAlone();
  if (rc != 0) return rc;

  if (loadZQCFunctions(dclientModuleHandle.load()) == 0) {
    // Stored with release order after the binding, so a thread that reads 1 with acquire order
    // also sees what was written before it.
    ZQCFunctionsLoaded.store(1, std::memory_order_release);
    return 0;
  }
  // Stand-alone has no ready event to wait for, so a failed binding is final here.
  if (!host) {
    ZQCFunctionsLoaded.store(0, std::memory_order_release);
    return -1;
  }
  // The loader does not offer its functions yet: finish when it reports ready.
  const int32_t registered = ZQSRegisterForEvent(clientMobinModuleHandle.load(), 0, ZQS_EVENT_MODULE_STATE,
                                                 2, &VRIQAPIChangeModuleStateHandler);
  if (registered != 0) {
    std::printf("ZQSRegisterForEvent returned %d \n", static_cast<int>(registered));
    std::fflush(stdout);
    return registered;
  }
  // Set only after the host accepted the registration, so a refused one is not recorded as active.
  PKIAPIRegisteredForEvent.store(1);
  ZQCFunctionsLoaded.store(0, std::memory_order_release);
  return 0;
}
