/*
 * Fills the client slots of the shared function table from an opened module, all or nothing: one
 * missing mandatory symbol empties every client slot again.
 */
#include "core/binding/zqc_binding.h"

#include <dlfcn.h>

#include "core/binding/zqc_slots.h"
#include "core/binding/zqc_table.h"
#include "kvr/zqc.h"

using namespace vriq::binding;

void initZQCFunctions() {
  for (int i = 0; i < kZQCClientSlots; ++i)
    ZQCFunctionTable[i].store(nullptr, std::memory_order_release);
}

int32_t loadZQCFunctions(void* module) {
  for (int i = 0; i < kListCount; ++i) {
    const int s = slotOf(i);
    void* fn = dlsym(module, kZQCSymbolNames[i]);
    if (fn == nullptr && s != kZQSInitSlot && s != kZQSLoginAsServerSlot) {
      initZQCFunctions();
      return -1;
    }
    // A missing optional function is stored as null.
    ZQCFunctionTable[s].store(fn, std::memory_order_release);
  }
  return 0;
}
