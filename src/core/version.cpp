#include "vriq/vriq_version.h"

// Marks the build; tools look for the symbol name, not the value.
extern "C" __attribute__((visibility("default"), used))
const int32_t VeRsIoN_3_1_0_0_1_Release_20050815_1238 = VRIQ_INTERFACE_VERSION;
