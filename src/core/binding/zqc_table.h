#ifndef VRIQ_CORE_BINDING_ZQC_TABLE_H
#define VRIQ_CORE_BINDING_ZQC_TABLE_H

// The process-wide table of directory-client and host functions, looked up by name at
// start-up. Slots 0-37 hold the directory client (slot 3 stays empty), 38-42 the host's
// event and trace services (slot 39 stays empty). Start-up and tear-down write the flag
// and the slots while wrappers on other threads read them, hence atomics.

#include <atomic>
#include <cstdint>

constexpr int kZQCSlotCount = 43;
constexpr int kZQCClientSlots = 38;  // 0-37
constexpr int kZQCUnusedClientSlot = 3;
constexpr int kZQSRegisterForEventSlot = 38;
constexpr int kZQSUnRegisterForEventNoBlockSlot = 40;
constexpr int kZQSVTraceSlot = 41;
constexpr int kZQSVTraceExSlot = 42;
constexpr int kZQSInitSlot = 0;
constexpr int kZQSLoginAsServerSlot = 31;

extern std::atomic<void*> ZQCFunctionTable[kZQCSlotCount];
// 1 once every mandatory client function is bound; the wrappers refuse while 0.
extern std::atomic<uint32_t> ZQCFunctionsLoaded;
// Directory-client calls in flight, changed with the BRL atomics only.
extern volatile uint32_t counter;
// The module the client functions were bound from.
extern std::atomic<void*> dclientModuleHandle;

namespace vriq::binding {

void enterCall();
void leaveCall();
// The in-flight count as tear-down sees it.
uint32_t callsInFlight();

template <typename Fn>
Fn slot(int index) {
  return reinterpret_cast<Fn>(ZQCFunctionTable[index].load(std::memory_order_acquire));
}

}  // namespace vriq::binding

#endif
