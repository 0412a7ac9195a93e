// The stubs of crypto/stubs/qxr_calls.h, one per line of the provider's call list.
#include "crypto/stubs/qxr_calls.h"

#include "crypto/qxr_call.h"

using vriq::crypto::callProvider;

#define ZENC_CALL(family, name, state, params, args) \
  int32_t family##_##name params { return callProvider(&family##X_##name, ZENC_UNPACK args); }
#include "zenc/qxrx_calls.def"
#undef ZENC_CALL
