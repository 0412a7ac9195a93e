/*
 * Holds the process-wide binding state; each enterCall needs its leaveCall, or callsInFlight does
 * not get back to zero for tear-down.
 */
#include "core/binding/zqc_table.h"

#include "brl/brl.h"

std::atomic<void*> ZQCFunctionTable[kZQCSlotCount] = {};
std::atomic<uint32_t> ZQCFunctionsLoaded{0};
volatile uint32_t counter = 0;
std::atomic<void*> dclientModuleHandle{nullptr};

namespace vriq::binding {

void enterCall() { BRL_AtomicIncrement(&counter); }

void leaveCall() { BRL_AtomicDecrement(&counter); }

uint32_t callsInFlight() { return __atomic_load_n(&counter, __ATOMIC_SEQ_CST); }

}  // namespace vriq::binding
