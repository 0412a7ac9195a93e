#ifndef VRIQ_JAVA_NATIVES_H
#define VRIQ_JAVA_NATIVES_H

// What the native methods share.

#include <cstdint>

#include "vriq/vriq_codes.h"

#define VRIQ_JNI_NAME(fn) Java_com_talvor_security_japi_pki_VRIQAPI_##fn

namespace vriq::jni {

// -625 and -702 are answers of a directory that is busy: asked again at once, six calls at
// most.
template <typename Call>
int32_t retried(Call&& call) {
  int32_t rc = call();
  for (int i = 0; i < 5 && (rc == KVR_ERR_RETRY_625 || rc == KVR_ERR_RETRY_702); ++i) rc = call();
  return rc;
}

// For outputs written whatever the call's result: the call's failure wins over the write's.
inline int32_t firstFailure(int32_t rc, int32_t written) { return rc != 0 ? rc : written; }

}  // namespace vriq::jni

#endif
