// Test natives of vriqtest.DirectoryControls: the embedded directory's test controls, taken
// from the client library the binding opened (the same file, so the same engine).

#include <dlfcn.h>
#include <jni.h>

#include <cstdint>

#include "vriq/vriq_codes.h"

namespace {

// The control from the library at `path` (already loaded by the binding), or NULL.
void* control(JNIEnv* env, jstring path, const char* name) {
  const char* file = env->GetStringUTFChars(path, nullptr);
  if (file == nullptr) return nullptr;
  void* module = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  env->ReleaseStringUTFChars(path, file);
  if (module == nullptr) return nullptr;
  void* fn = dlsym(module, name);
  dlclose(module);  // the binding keeps it loaded
  return fn;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_vriqtest_DirectoryControls_injectClientCode(JNIEnv* env, jclass, jstring library,
                                                                        jstring function, jint code, jint times) {
  auto inject = reinterpret_cast<int32_t (*)(const char*, int32_t, uint32_t)>(
      control(env, library, "KVRTestInjectClientCode"));
  if (inject == nullptr) return VRIQ_ERR_FAILURE;
  const char* name = env->GetStringUTFChars(function, nullptr);
  if (name == nullptr) return VRIQ_ERR_NO_MEMORY;
  const int32_t rc = inject(name, code, static_cast<uint32_t>(times));
  env->ReleaseStringUTFChars(function, name);
  return rc;
}

JNIEXPORT jint JNICALL Java_vriqtest_DirectoryControls_reset(JNIEnv* env, jclass, jstring library) {
  auto reset = reinterpret_cast<int32_t (*)()>(control(env, library, "KVRTestResetControls"));
  return reset != nullptr ? reset() : VRIQ_ERR_FAILURE;
}

}  // extern "C"
