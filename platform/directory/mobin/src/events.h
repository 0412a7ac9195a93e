// Event registrations of the host and their dispatch.
#pragma once

#include "mobin/zqs_host.h"

namespace mobin {

// Calls every handler registered for event 21 with the flags and module. Handlers may
// unregister themselves (or others) while this runs; one dropped before its turn is skipped.
void send_module_state(uint32_t flags, void *module);

}  // namespace mobin
