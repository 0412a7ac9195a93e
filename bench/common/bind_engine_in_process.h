#ifndef VRIQ_BENCH_BIND_ENGINE_IN_PROCESS_H
#define VRIQ_BENCH_BIND_ENGINE_IN_PROCESS_H

// Binds the library's directory-client table to the engine linked into this process, as
// start-up binds a client, so that a benchmark measures the service without a socket.

#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "engine/impl.h"

inline void bindEngineInProcess() {
  using vriq::binding::slotOf;
#define KVR_ZQC_FN(ret, name, params, args) \
  ZQCFunctionTable[slotOf(vriq::binding::kList_##name)] = reinterpret_cast<void*>(&kvr::impl::name);
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
  ZQCFunctionsLoaded = 1;
}

#endif
