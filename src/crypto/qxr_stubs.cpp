/*
 * Context calls go through callProvider, which adds the module handle and runs them one at a time;
 * QXR_GetModuleInfo answers -1400 without it.
 */
#include "crypto/qxr_stubs.h"

#include "crypto/qxr_call.h"
#include "zenc/qxrx.h"

using vriq::crypto::callProvider;

int32_t QXR_GetModuleInfo() { return -1400; }

int32_t QXR_CreateContext(uint32_t flags, uint32_t* context) {
  return callProvider(&QXRX_CreateContext, flags, context);
}

int32_t QXR_DestroyContext(uint32_t context) { return callProvider(&QXRX_DestroyContext, context); }
