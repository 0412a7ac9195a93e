#ifndef VRIQ_CORE_CINTERFACE_HANDLE_REGISTRY_H
#define VRIQ_CORE_CINTERFACE_HANDLE_REGISTRY_H

// The process-wide registry of context handles. A handle crosses the C and Java interfaces
// as 32 bits, so it names a cell here instead of being a pointer: the low 20 bits are the
// cell index plus one, the next 11 bits the cell's generation, the top bit 0 (so never 0
// and never -1). Freeing a handle moves its cell to the next generation, so a freed handle
// no longer names anything; cells are handed out again oldest first (every index once
// before any freed one, then in the order they were freed), so the same 32 bits come back
// only after 2^31 contexts. The registry is guarded by a mutex; a context itself is not.

#include <cstdint>

#include "vriq/vriq.h"

class VRIQ;

namespace vriq::cinterface {

// A fresh handle whose cell holds no object yet (lookups answer NULL until attach).
// VRIQ_ERR_NO_MEMORY when no cell can be had.
int32_t reserveHandle(VRIQ_HANDLE* handle);
void attachHandle(VRIQ_HANDLE handle, VRIQ* object);
// Frees the handle's cell and returns the object it held (NULL for none, or for a handle
// that names nothing).
VRIQ* releaseHandle(VRIQ_HANDLE handle);
// The object of a live handle, or NULL.
VRIQ* contextOf(VRIQ_HANDLE handle);

}  // namespace vriq::cinterface

#endif
