#ifndef VRIQ_CORE_BINDING_ZQS_HOST_H
#define VRIQ_CORE_BINDING_ZQS_HOST_H

// The directory host's event and trace services as the library calls them, through
// slots 38-42 of the function table. None of them tests the loaded flag or counts itself.

#include <cstdarg>
#include <cstdint>

extern "C" {

// What a module-state handler receives from the host.
struct ZQSModuleStateEvent {
  uint32_t unused;
  uint32_t stateFlags;
  void* module;
};

typedef uintptr_t (*ZQSEventHandler)(uintptr_t eventNumber, uintptr_t registrationArgument,
                                     ZQSModuleStateEvent* event, uintptr_t word4);

typedef int32_t (*ZQSRegisterForEventFn)(void* module, uintptr_t reserved, uint32_t eventNumber,
                                         uintptr_t registrationArgument, ZQSEventHandler handler);
typedef int32_t (*ZQSUnRegisterForEventNoBlockFn)(uintptr_t reserved, uint32_t eventNumber,
                                                  ZQSEventHandler handler);
typedef int32_t (*ZQSVTraceFn)(uint32_t category, const char* format, va_list args);
typedef int32_t (*ZQSVTraceExFn)(uint32_t category, uint32_t flags, const char* format,
                                 va_list args);

// KVR_ERR_CLIENT_NOT_BOUND when their slot is empty.
int32_t ZQSRegisterForEvent(void* module, uintptr_t reserved, uint32_t eventNumber,
                            uintptr_t registrationArgument, ZQSEventHandler handler);
int32_t ZQSUnRegisterForEventNoBlock(uintptr_t reserved, uint32_t eventNumber,
                                     ZQSEventHandler handler);
// 0, tracing nothing, when their slot is empty.
int32_t ZQSVTrace(uint32_t category, const char* format, va_list args);
int32_t ZQSVTraceEx(uint32_t category, uint32_t flags, const char* format, va_list args);

// Stands in for the extended trace of a host that has only ZQSVTrace: drops the flags.
int32_t ZQSVTraceEx2Trace(uint32_t category, uint32_t flags, const char* format, va_list args);
}

#endif
