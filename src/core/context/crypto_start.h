#ifndef VRIQ_CORE_CONTEXT_CRYPTO_START_H
#define VRIQ_CORE_CONTEXT_CRYPTO_START_H

#include <cstdint>

// Starts the crypto services client for the process when it is not started yet; 0 or the
// client's start-up code. moduleId is the context's module id, handed over by address.
int32_t startCryptoClientIfNeeded(uint32_t* moduleId);

#endif
