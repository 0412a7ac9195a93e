// Start and end of a client module, and its contexts.
#include <mutex>

#include "objects.h"
#include "registry.h"
#include "test_controls.h"

extern "C" int32_t QXRX_Hello(uint32_t module, void *callLock, QXRX_UnlockFunction unlock) {
  if (int32_t forced = zenc::test::forced_start_result()) return forced;
  return zenc::start_module(module, callLock, unlock);
}

extern "C" int32_t QXRX_Goodbye(uint32_t module) {
  std::vector<uint32_t> contexts = zenc::module_contexts(module);
  int32_t rc = zenc::end_module(module);
  if (rc == 0) {
    // A module without contexts leaves the store alone: at process exit the store may not
    // have been made yet, and making it then would use a crypto library already cleaned up.
    if (!contexts.empty()) {
      zenc::Store &store = zenc::Store::instance();
      std::lock_guard<std::mutex> g(store.mutex);
      for (uint32_t context : contexts) store.closeContext(context);
    }
    zenc::test::count_goodbye();
  }
  return rc;
}

extern "C" uint32_t QXRX_ContextCount(uint32_t module) { return zenc::context_count(module); }

extern "C" int32_t QXRX_CreateContext(uint32_t module, uint32_t flags, uint32_t *context) {
  zenc::Call call(module);
  if (!call.known()) return QXR_ERR_NOT_INITIALIZED;
  if (flags != 0 || context == nullptr) return QXR_ERR_BAD_ARGUMENT;
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> g(store.mutex);
  int32_t rc = zenc::create_context(module, context);
  if (rc == 0) {
    try {
      store.openContext(*context);
    } catch (...) {
      zenc::destroy_context(module, *context);
      return QXR_ERR_NO_MEMORY;
    }
  }
  return rc;
}

extern "C" int32_t QXRX_DestroyContext(uint32_t module, uint32_t context) {
  zenc::Call call(module);
  if (!call.known()) return QXR_ERR_NOT_INITIALIZED;
  int32_t rc = zenc::destroy_context(module, context);
  if (rc == 0) {
    zenc::Store &store = zenc::Store::instance();
    std::lock_guard<std::mutex> g(store.mutex);
    store.closeContext(context);
  }
  return rc;
}
