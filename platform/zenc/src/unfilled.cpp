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

