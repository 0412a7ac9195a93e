#ifndef MOBIN_ZQS_HOST_H
#define MOBIN_ZQS_HOST_H

/* Services of the directory host program mobin, exported from its executable: event
 * registration and trace. A module finds them with dlsym on dlopen(NULL). */

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZQS_EVENT_MODULE_STATE        21u
#define ZQS_MODULE_STATE_MASK         0x8500u
#define ZQS_MODULE_STATE_READY        0x0500u
#define ZQS_MODULE_STATE_UNLOADING    0x8400u

#define ZQS_ERR_BAD_ARGUMENT   (-1)  /* null handler */
#define ZQS_ERR_NOT_REGISTERED (-2)  /* unregistering what was never registered */
#define ZQS_ERR_NO_MEMORY      (-3)

/* What a module-state handler receives: the state flags and the module they are about
 * (the handle dlopen gives for that module; dlopen(NULL)'s handle for the host itself). */
typedef struct ZQSModuleStateEvent {
  uint32_t unused;
  uint32_t stateFlags;
  void *module;
} ZQSModuleStateEvent;

/* Called with (event number, registration argument, event, 0); the result is not used. */
typedef uintptr_t (*ZQSEventHandler)(uintptr_t eventNumber, uintptr_t registrationArgument,
                                     ZQSModuleStateEvent *event, uintptr_t word4);

/* The host's version: major in the high 16 bits, minor in the low. */
uint32_t MobinGetVersion(void);

/* Registers handler for an event; module is the registering module's handle (kept for
 * diagnostics), reserved is 0. */
int32_t ZQSRegisterForEvent(void *module, uintptr_t reserved, uint32_t eventNumber,
                            uintptr_t registrationArgument, ZQSEventHandler handler);
/* Drops every registration of handler for the event. Safe from inside a handler; does not
 * wait for a handler that is running. */
int32_t ZQSUnRegisterForEventNoBlock(uintptr_t reserved, uint32_t eventNumber, ZQSEventHandler handler);

/* Trace: printf conversions plus %U for a NUL-terminated char16_t string (written as
 * UTF-8). ZQSVTraceEx is missing from the build made without it. */
int32_t ZQSVTrace(uint32_t category, const char *format, va_list args);
int32_t ZQSVTraceEx(uint32_t category, uint32_t flags, const char *format, va_list args);

typedef int32_t (*ZQSVTraceFunction)(uint32_t category, const char *format, va_list args);
typedef int32_t (*ZQSVTraceExFunction)(uint32_t category, uint32_t flags, const char *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
