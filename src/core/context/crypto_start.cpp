/*
 * A nonzero qxrInitialized answers 0 without calling QXR_Init again.
 */
#include "core/context/crypto_start.h"

#include "crypto/qxr_client.h"

int32_t startCryptoClientIfNeeded(uint32_t* moduleId) {
  if (qxrInitialized.load() != 0) return 0;
  return QXR_Init(moduleId);
}
