/*
 * Defines the state start-up and tear-down share, initially zero or null throughout.
 */
#include "core/startup/startup.h"

std::atomic<BRL_LMutex> ZQCLock{0};
std::atomic<uint32_t> ZQCInitialized{0};
std::atomic<uint32_t> PKIAPIRegisteredForEvent{0};
std::atomic<void*> clientMobinModuleHandle{nullptr};
std::atomic<void*> qLoaderHandle{nullptr};
