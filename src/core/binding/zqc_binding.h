#ifndef VRIQ_CORE_BINDING_ZQC_BINDING_H
#define VRIQ_CORE_BINDING_ZQC_BINDING_H

// Binding of the directory client by name. The library never links the client: start-up
// opens a module and looks the client's functions up into slots 0-37 of ZQCFunctionTable;
// the rest of the library calls the wrappers of kvr/zqc.h, which refuse with
// KVR_ERR_CLIENT_NOT_BOUND while the table is not bound and count their calls in flight.

#include <cstdint>

#include "core/binding/zqc_table.h"

// Looks the client's symbols up from `module` (a dlopen handle) in slot order. ZQSInit and
// ZQSLoginAsServer may be missing; any other missing symbol clears slots 0-37 and gives -1.
// Does not touch ZQCFunctionsLoaded.
int32_t loadZQCFunctions(void* module);
// Empties slots 0-37; the host slots are left alone.
void initZQCFunctions();

#endif
