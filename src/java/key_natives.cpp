// The natives of the PKCS#12 key export and import. Unlike the other natives they stop with
// VRIQ_ERR_NO_MEMORY when a string cannot be copied, and the password copy is wiped.

#include <jni.h>

#include "com_talvor_security_japi_pki_VRIQAPI.h"
#include "core/cinterface/pki_interface.h"
#include "java/marshal.h"
#include "java/natives.h"

using namespace vriq::jni;

namespace {

// Two names, the password and the PKCS#12 bytes (read only), all required.
template <typename Import>
jint importKey(JNIEnv* env, jstring first, jstring second, jstring password, jbyteArray pkcs12, Import call) {
  if (first == nullptr || second == nullptr || password == nullptr || pkcs12 == nullptr) {
    return VRIQ_ERR_BAD_PARAMETER;
  }
  Bytes data(env, pkcs12, JNI_ABORT);
  if (data.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  if (!data.readable()) return VRIQ_ERR_NO_MEMORY;
  Text a(env, first), b(env, second), secret(env, password, true);
  if (a.failed() || b.failed() || secret.failed()) return VRIQ_ERR_NO_MEMORY;
  return call(a.get(), b.get(), secret.get(), data.size(), data.data());
}

// The output slot first, then the required names and the password; on success the
// PKCS#12 bytes go into the slot.
template <typename Export>
jint exportKey(JNIEnv* env, jobjectArray out, jstring first, jstring second, jstring password, Export call) {
  if (!hasElement(env, out)) return VRIQ_ERR_BAD_PARAMETER;
  if (first == nullptr || second == nullptr || password == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text a(env, first), b(env, second), secret(env, password, true);
  if (a.failed() || b.failed() || secret.failed()) return VRIQ_ERR_NO_MEMORY;
  uint32_t length = 0;
  const uint8_t* bytes = nullptr;
  const int32_t rc = call(a.get(), b.get(), secret.get(), &length, &bytes);
  return rc != 0 ? rc : setBytes(env, out, bytes, length);
}

}  // namespace

extern "C" {

#define VRIQ_JNI_IMPORT(fn)                                                                                   \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jstring first, jstring second, \
                                           jstring password, jint flags, jbyteArray pkcs12) {                 \
    return importKey(env, first, second, password, pkcs12,                                                    \
                     [&](const char16_t* a, const char16_t* b, const char16_t* p, uint32_t n, const uint8_t* d) { \
                       return fn(context, a, b, p, static_cast<uint32_t>(flags), n, d);                       \
                     });                                                                                      \
  }
VRIQ_JNI_IMPORT(VRIQImportUserKey)
VRIQ_JNI_IMPORT(VRIQImportServerKey)
VRIQ_JNI_IMPORT(VRIQImportCAKey)
#undef VRIQ_JNI_IMPORT

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQExportServerKey)(JNIEnv* env, jclass, jint context, jstring server,
                                                          jstring certificate, jstring password, jint flags,
                                                          jobjectArray pkcs12) {
  return exportKey(env, pkcs12, server, certificate, password,
                   [&](const char16_t* s, const char16_t* c, const char16_t* p, uint32_t* n, const uint8_t** d) {
                     return VRIQExportServerKey(context, s, c, p, static_cast<uint32_t>(flags), n, d);
                   });
}

// The user's and the CA's export name one key: the nickname or the CA name.
#define VRIQ_JNI_EXPORT_NAMED(fn)                                                                                \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jstring name, jstring password,   \
                                           jint flags, jobjectArray pkcs12) {                                    \
    return exportKey(env, pkcs12, name, name, password,                                                          \
                     [&](const char16_t* a, const char16_t*, const char16_t* p, uint32_t* n, const uint8_t** d) { \
                       return fn(context, a, p, static_cast<uint32_t>(flags), n, d);                             \
                     });                                                                                         \
  }
VRIQ_JNI_EXPORT_NAMED(VRIQExportUserKey)
VRIQ_JNI_EXPORT_NAMED(VRIQExportCAKey)
#undef VRIQ_JNI_EXPORT_NAMED

}  // extern "C"
