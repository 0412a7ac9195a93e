#ifndef VRIQ_CORE_BINDING_ZQC_SLOTS_H
#define VRIQ_CORE_BINDING_ZQC_SLOTS_H

// Slot numbers of the client functions, from the client's own list in slot order (which
// leaves out the empty slot 3).

#include "core/binding/zqc_table.h"
#include "kvr/zqc.h"

namespace vriq::binding {

enum ZQCListIndex : int {
#define KVR_ZQC_FN(ret, name, params, args) kList_##name,
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
  kListCount
};

constexpr int slotOf(int listIndex) {
  return listIndex < kZQCUnusedClientSlot ? listIndex : listIndex + 1;
}

constexpr const char* kZQCSymbolNames[kListCount] = {
#define KVR_ZQC_FN(ret, name, params, args) #name,
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
};

static_assert(kListCount == kZQCClientSlots - 1, "every client slot but slot 3");
static_assert(slotOf(kList_ZQSInit) == kZQSInitSlot);
static_assert(slotOf(kList_ZQCConnectToAddress) == 4);
static_assert(slotOf(kList_ZQSLoginAsServer) == kZQSLoginAsServerSlot);
static_assert(slotOf(kList_ZQCNameToID) == kZQCClientSlots - 1);

}  // namespace vriq::binding

#endif
