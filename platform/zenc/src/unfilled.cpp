// Provider calls that this build does not carry yet: each takes part in the call-lock
// protocol like a real call and answers QXR_ERR_BAD_ARGUMENT.
#include "registry.h"

namespace {

int32_t unfilled(uint32_t module) {
  zenc::Call call(module);
  return call.known() ? QXR_ERR_BAD_ARGUMENT : QXR_ERR_NOT_INITIALIZED;
}

}  // namespace

#define ZENC_UNFILLED(name, params) \
  extern "C" int32_t name params { return unfilled(module); }
#include "unfilled_calls.def"
#undef ZENC_UNFILLED

// The session-key calls run without a module and without the call lock.
extern "C" int32_t PRXDFMX_GetSessionKeyMessage(uint32_t, uint32_t, const uint8_t *, uint32_t, uint8_t *,
                                               uint32_t *, uint8_t) {
  return QXR_ERR_BAD_ARGUMENT;
}
extern "C" int32_t PRXDFMX_GetSessionKeyMessageGeneric(uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t,
                                                      uint8_t *, uint32_t *, uint8_t) {
  return QXR_ERR_BAD_ARGUMENT;
}
extern "C" int32_t PRXDFMX_PutSessionKeyMessage(uint32_t, uint32_t, const uint8_t *, uint32_t) {
  return QXR_ERR_BAD_ARGUMENT;
}
extern "C" int32_t PRXDFMX_PutSessionKeyMessageGeneric(uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t) {
  return QXR_ERR_BAD_ARGUMENT;
}
extern "C" int32_t PRXDFMX_FinishSessionKey(uint32_t, uint32_t) { return QXR_ERR_BAD_ARGUMENT; }
extern "C" int32_t PRXDFMX_FinishSessionKeyGeneric(uint32_t, uint32_t, uint32_t) { return QXR_ERR_BAD_ARGUMENT; }
