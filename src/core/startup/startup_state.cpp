#include "core/startup/startup.h"
#include "core/startup/start_state.h"

std::atomic<BRL_LMutex> ZQCLock{0};
std::atomic<uint32_t> ZQCInitialized{0};
std::atomic<uint32_t> PKIAPIRegisteredForEvent{0};
std::atomic<void*> clientMobinModuleHandle{nullptr};
std::atomic<void*> qLoaderHandle{nullptr};
std::atomic<uint32_t> inMobin{0};
