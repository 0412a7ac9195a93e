#ifndef VRIQ_CRYPTO_STUBS_QXR_CALLS_H
#define VRIQ_CRYPTO_STUBS_QXR_CALLS_H

// One stub per provider call of zenc/qxrx_calls.def (besides start, stop and the context
// calls of crypto/qxr_stubs.h): QXR_Name or SSL_Name with the provider's argument list
// without the module handle, which the stub supplies. Each answers QXR_ERR_NOT_INITIALIZED
// while the client is stopped, and otherwise the provider's result, unchanged, with the
// call lock held around the call.

#include <cstdint>

#include "crypto/qxr_stubs.h"
#include "zenc/qxrx.h"

#define ZENC_CALL(family, name, state, params, args) int32_t family##_##name params;
#include "zenc/qxrx_calls.def"
#undef ZENC_CALL

#endif
