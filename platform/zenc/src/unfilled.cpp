// Provider calls that this build does not carry yet (unfilled in zenc/qxrx_calls.def):
// each takes part in the call-lock protocol like a real call and answers QXR_ERR_BAD_ARGUMENT.
#include "registry.h"

namespace {

int32_t unfilled(uint32_t module) {
  zenc::Call call(module);
  return call.known() ? QXR_ERR_BAD_ARGUMENT : QXR_ERR_NOT_INITIALIZED;
}

}  // namespace

#define ZENC_BODY_filled(family, name, params)
#define ZENC_BODY_unfilled(family, name, params) \
  extern "C" int32_t family##X_##name(uint32_t module, ZENC_UNPACK params) { return unfilled(module); }
#define ZENC_CALL(family, name, state, params, args) ZENC_BODY_##state(family, name, params)
#include "zenc/qxrx_calls.def"
#undef ZENC_CALL
#undef ZENC_BODY_unfilled
#undef ZENC_BODY_filled
