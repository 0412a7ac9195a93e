#ifndef VRIQ_CORE_STARTUP_STARTUP_H
#define VRIQ_CORE_STARTUP_STARTUP_H

// Start and stop of the library. The shared object runs init_code when it is loaded and
// fini_code when it is unloaded (load_hooks.cpp, linked into libvriq.so only); the static
// archive never runs them by itself, so a test calls them by hand.
//
// Host mode (inside mobin, whose main program exports MobinGetVersion): the directory
// client comes from libqloader.so and the host's event and trace services from the main
// program; a loader not ready yet defers the binding to its ready event. Stand-alone:
// the client comes from libkvrsdk.so. Start-up never fails the load; whatever goes wrong
// is printed and leaves the binding unbound.

#include <atomic>
#include <cstdint>

#include "brl/brl.h"
#include "core/binding/zqs_host.h"

// Serialises start-up and tear-down; 0 when it could not be made (then they run unlocked).
extern std::atomic<BRL_LMutex> ZQCLock;
// 1 after the module-state handler finished a deferred start-up; cleared by tear-down.
extern std::atomic<uint32_t> ZQCInitialized;
// 1 while the module-state handler is registered with the host.
extern std::atomic<uint32_t> PKIAPIRegisteredForEvent;
// Host mode: the main program's handle; stand-alone: the process id.
extern std::atomic<void*> clientMobinModuleHandle;
// The host's loader module.
extern std::atomic<void*> qLoaderHandle;

constexpr uint32_t ZQS_EVENT_MODULE_STATE = 21;
constexpr uint32_t ZQS_MODULE_STATE_MASK = 0x8500;
constexpr uint32_t ZQS_MODULE_STATE_READY = 0x0500;
constexpr uint32_t ZQS_MODULE_STATE_UNLOADING = 0x8400;
// The failure code as start-up prints it: the low 16 bits of VRIQ_ERR_FAILURE.
constexpr int kStartFailurePrinted = 64283;

extern "C" {
void init_code();
void fini_code();
}

int32_t InitializeMethod();
int32_t ExitMethod();
// The host's event handler: returns its fourth argument.
uintptr_t VRIQAPIChangeModuleStateHandler(uintptr_t eventNumber, uintptr_t registrationArgument,
                                          ZQSModuleStateEvent* event, uintptr_t word4);

namespace vriq::startup {

// How long tear-down sleeps between looks at the in-flight count, in milliseconds.
constexpr unsigned kTearDownPollMs = 100;

}  // namespace vriq::startup

#endif
