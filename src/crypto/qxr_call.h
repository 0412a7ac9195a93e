#ifndef VRIQ_CRYPTO_QXR_CALL_H
#define VRIQ_CRYPTO_QXR_CALL_H

// The one way into the provider: refuse while stopped, hold the call lock for the whole
// call, supply the module handle, release the lock once on the way out.

#include <cstdint>

#include "crypto/qxr_state.h"
#include "vriq/vriq_codes.h"

namespace vriq::crypto {

template <typename Fn, typename... Args>
int32_t callProvider(Fn provider, Args... args) {
  if (qxrInitialized.load() == 0) return QXR_ERR_NOT_INITIALIZED;
  OSA_mutex_lock(&qxrLock);
  // The client may have stopped while this call waited for the lock.
  if (qxrInitialized.load() == 0) {
    OSA_mutex_unlock(&qxrLock);
    return QXR_ERR_NOT_INITIALIZED;
  }
  const int32_t rc = provider(hModule.load(), args...);
  OSA_mutex_unlock(&qxrLock);
  return rc;
}

}  // namespace vriq::crypto

#endif
