/*
 * Fetches a host function from its table slot at each call and passes the arguments on, with an
 * empty slot reported as an error for event registration but as a plain 0 for tracing, so that a
 * missing trace service never fails the code that traces.
 */
#include "core/binding/zqs_host.h"

#include "core/binding/zqc_table.h"
#include "vriq/vriq_codes.h"

using vriq::binding::slot;

int32_t ZQSRegisterForEvent(void* module, uintptr_t reserved, uint32_t eventNumber,
                            uintptr_t registrationArgument, ZQSEventHandler handler) {
  auto fn = slot<ZQSRegisterForEventFn>(kZQSRegisterForEventSlot);
  if (fn == nullptr) return KVR_ERR_CLIENT_NOT_BOUND;
  return fn(module, reserved, eventNumber, registrationArgument, handler);
}

int32_t ZQSUnRegisterForEventNoBlock(uintptr_t reserved, uint32_t eventNumber,
                                     ZQSEventHandler handler) {
  auto fn = slot<ZQSUnRegisterForEventNoBlockFn>(kZQSUnRegisterForEventNoBlockSlot);
  if (fn == nullptr) return KVR_ERR_CLIENT_NOT_BOUND;
  return fn(reserved, eventNumber, handler);
}

int32_t ZQSVTrace(uint32_t category, const char* format, va_list args) {
  auto fn = slot<ZQSVTraceFn>(kZQSVTraceSlot);
  if (fn == nullptr) return 0;
  return fn(category, format, args);
}

int32_t ZQSVTraceEx(uint32_t category, uint32_t flags, const char* format, va_list args) {
  auto fn = slot<ZQSVTraceExFn>(kZQSVTraceExSlot);
  if (fn == nullptr) return 0;
  return fn(category, flags, format, args);
}

// Has the signature of ZQSVTraceExFn, so it can fill that slot; it calls ZQSVTrace rather than
// ZQSVTraceEx, which would come straight back here.
int32_t ZQSVTraceEx2Trace(uint32_t category, uint32_t flags, const char* format, va_list args) {
  return ZQSVTrace(category, format, args);
}
