// The trace and CRL-reader hooks that the toolkit's user hands in.
#pragma once

#include "vriqt/vriqt.h"

namespace vriqt {

// Category and flags of the toolkit's own trace lines.
constexpr uint32_t kTraceCategory = 242;
constexpr uint32_t kTraceFlags = 128;

// Traces through the hook when one is set; does nothing otherwise.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));


}  // namespace vriqt
