// The library with its load hooks plus probes: int32_t (void) functions that a host
// (`mobin ... call <symbol>`) or the runner program calls to look at the start-up state.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "core/binding/zqs_host.h"
#include "core/context/vriq.h"
#include "core/startup/start_state.h"
#include "core/startup/startup.h"
#include "core/trace/trace.h"
#include "crypto/qxr_client.h"
#include "kvr/zqc.h"
#include "vriq/vriq.h"
#include "vriqt/vriqt.h"

#define PROBE extern "C" __attribute__((visibility("default"))) int32_t

namespace {

void* slotValue(int slot) { return ZQCFunctionTable[slot].load(); }

// 1 when the wrapper answers anything but -663 (ZQCFreeContext, which has no answer, is 0).
template <typename Ret, typename... Args>
int32_t answers(Ret (*fn)(Args...)) {
  if constexpr (std::is_void_v<Ret>) {
    fn(Args{}...);
    return 0;
  } else {
    return fn(Args{}...) != KVR_ERR_CLIENT_NOT_BOUND ? 1 : 0;
  }
}

// One round of directory work as a context would do it; the results that may come back
// are 0 and -663 (unbound). Anything else counts as unexpected.
bool directoryRound() {
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  const int32_t rc = ZQCCreateContext(static_cast<uint32_t>(getpid()), &context);
  if (rc == KVR_ERR_CLIENT_NOT_BOUND) return true;
  if (rc != 0) return false;
  const int32_t flags = ZQCSetContextFlags(context, 4, 0);
  ZQCFreeContext(context);
  return flags == 0 || flags == KVR_ERR_CLIENT_NOT_BOUND;
}

bool contextRound() {
  VRIQ context;
  const int32_t rc = context.GetCcode();
  return rc == 0 || rc == KVR_ERR_CLIENT_NOT_BOUND;
}

struct Workers {
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::atomic<int> refusals{0};
  std::atomic<int> successes{0};
  std::vector<std::thread> threads;
};

Workers* workers = nullptr;

// Until the count reaches n; false when it does not within a generous bound.
bool waitFor(const std::atomic<int>& count, int n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count.load() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

PROBE probe_functions_loaded() { return static_cast<int32_t>(ZQCFunctionsLoaded.load()); }
PROBE probe_initialized() { return static_cast<int32_t>(ZQCInitialized.load()); }
PROBE probe_registered() { return static_cast<int32_t>(PKIAPIRegisteredForEvent.load()); }
PROBE probe_in_mobin() { return static_cast<int32_t>(inMobin.load()); }
PROBE probe_crypto_started() { return static_cast<int32_t>(qxrInitialized.load()); }
PROBE probe_calls_in_flight() { return static_cast<int32_t>(vriq::binding::callsInFlight()); }

// Bits: 1 slot 41 is the host's ZQSVTrace, 2 slot 42 the host's ZQSVTraceEx, 4 slot 42 the
// adapter, 8 slot 38 set, 16 slot 40 set.
PROBE probe_host_slots() {
  void* main = dlopen(nullptr, RTLD_LAZY);
  int32_t bits = 0;
  void* trace = dlsym(main, "ZQSVTrace");
  void* traceEx = dlsym(main, "ZQSVTraceEx");
  if (trace != nullptr && slotValue(kZQSVTraceSlot) == trace) bits |= 1;
  if (traceEx != nullptr && slotValue(kZQSVTraceExSlot) == traceEx) bits |= 2;
  if (slotValue(kZQSVTraceExSlot) == reinterpret_cast<void*>(&ZQSVTraceEx2Trace)) bits |= 4;
  if (slotValue(kZQSRegisterForEventSlot) != nullptr) bits |= 8;
  if (slotValue(kZQSUnRegisterForEventNoBlockSlot) != nullptr) bits |= 16;
  return bits;
}

PROBE probe_trace() { return TraceConvert(VRIQ_TRACE_CATEGORY, "probe trace %d", 7); }

// The toolkit traces through the function it was given (an operation it lacks says so).
PROBE probe_toolkit_trace() { return VRIQT_PKCS12FreeContext(-1); }

PROBE probe_client_context() {
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  const int32_t rc = ZQCCreateContext(static_cast<uint32_t>(getpid()), &context);
  if (rc == 0) ZQCFreeContext(context);
  return rc;
}

PROBE probe_vriq_context() {
  VRIQ context;
  return context.GetCcode();
}

// A context through the C interface: 0 when made and freed, else the creation's code.
PROBE probe_c_context() {
  VRIQ_HANDLE handle = 0;
  const int32_t rc = VRIQCreateContext(&handle);
  if (rc == 0) VRIQFreeContext(handle);
  return rc;
}

// How many client wrappers answer anything but -663 (the counter must stay 0 too).
PROBE probe_bound_wrappers() {
  using namespace vriq::binding;
  int32_t answering = 0;
#define KVR_ZQC_FN(ret, name, params, args) answering += answers(&name);
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
  if (callsInFlight() != 0) return -1;
  return answering;
}

// A second ready event for the loader after start-up finished.
PROBE probe_ready_event_again() {
  ZQSModuleStateEvent event{0, ZQS_MODULE_STATE_READY, qLoaderHandle.load()};
  (void)VRIQAPIChangeModuleStateHandler(ZQS_EVENT_MODULE_STATE, 2, &event, 0);
  return static_cast<int32_t>(ZQCFunctionsLoaded.load());
}

// The unloading events as the host delivers them to a registered handler.
static int32_t deliver(uint32_t flags, void* module) {
  ZQSModuleStateEvent event{0, flags, module};
  (void)VRIQAPIChangeModuleStateHandler(ZQS_EVENT_MODULE_STATE, 2, &event, 0);
  return static_cast<int32_t>(ZQCFunctionsLoaded.load());
}
PROBE probe_event_loader_unloading() { return deliver(ZQS_MODULE_STATE_UNLOADING, qLoaderHandle.load()); }
PROBE probe_event_host_unloading() {
  return deliver(ZQS_MODULE_STATE_UNLOADING, clientMobinModuleHandle.load());
}

// Revocation lists through the toolkit and the directory reader: the node count, or the code.
static int32_t readCrl(const char16_t* dn) {
  crl_List* list = nullptr;
  const int32_t rc = VRIQT_ReadCRL(dn, KVR_NO_CONTEXT, &list);
  if (rc != 0) return rc;
  int32_t nodes = 0;
  if (list != nullptr)
    for (crl_ListNode* n = list->first; n != nullptr; n = n->next) ++nodes;
  VRIQT_FreeCRLList(list);
  return nodes;
}
PROBE probe_crl_both() { return readCrl(u".CN=BOTH.O=ACME.T=CRLTREE."); }
PROBE probe_crl_authority_only() { return readCrl(u".CN=ARL.O=ACME.T=CRLTREE."); }
PROBE probe_crl_neither() { return readCrl(u".CN=NONE.O=ACME.T=CRLTREE."); }

// Threads doing directory work (raw calls and whole contexts) until probe_workers_stop.
PROBE probe_workers_start() {
  if (workers != nullptr) return -1;
  workers = new Workers;
  for (int t = 0; t < 4; ++t)
    workers->threads.emplace_back([t] {
      while (!workers->stop.load()) {
        const bool ok = (t % 2 == 0) ? directoryRound() : contextRound();
        if (!ok) ++workers->unexpected;
        if (ZQCFunctionsLoaded.load() == 0) ++workers->refusals; else ++workers->successes;
      }
    });
  // Let every thread get going while the binding is still there.
  return waitFor(workers->successes, 40) ? 0 : -2;
}

// Waits until the workers have met the unbound table, stops them; the unexpected results.
PROBE probe_workers_stop() {
  if (workers == nullptr) return -1;
  const bool refused = waitFor(workers->refusals, 40);
  workers->stop = true;
  for (auto& th : workers->threads) th.join();
  const int32_t unexpected = workers->unexpected.load();
  delete workers;
  workers = nullptr;
  return refused ? unexpected : -2;
}
