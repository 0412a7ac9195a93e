#ifndef VRIQ_CRYPTO_QXR_STUBS_H
#define VRIQ_CRYPTO_QXR_STUBS_H

// Calls into the crypto provider: the provider's argument lists without the module
// handle, which the client supplies. QXR_ERR_NOT_INITIALIZED while the client is stopped.

#include <cstdint>

int32_t QXR_GetModuleInfo();
int32_t QXR_CreateContext(uint32_t flags, uint32_t* context);
int32_t QXR_DestroyContext(uint32_t context);

#endif
