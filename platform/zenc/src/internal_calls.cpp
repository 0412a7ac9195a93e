// Key objects handed between the toolkit stand-in and this provider. The store's mutex is
// taken here; there is no module, so no call lock is released.
#include "zenc/zenc_internal.h"

#include "key_material.h"
#include "objects.h"

#include <mutex>
#include <new>

extern "C" EVP_PKEY *ZENC_InternalPrivateKey(uint32_t context, uint32_t keyObject) {
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> hold(store.mutex);
  // Zero marks process-wide ownership and is not a context, so it is refused before the lookup.
  if (context == zenc::kProcessWide || store.context(context) == nullptr) return nullptr;
  const zenc::Object *o = store.visible(context, keyObject);
  if (o == nullptr || !o->pkey) return nullptr;
  // Public keys sit in pkey as well, so only the class tells that this one may go out as private.
  const zenc::Attribute *cls = o->find(ZENC_ATTR_CLASS);
  if (cls == nullptr || !cls->isNumber || cls->number != zenc::kClassPrivateKey) return nullptr;
  // The caller receives a reference of its own and has to free it; the key then outlives the
  // object.
  if (EVP_PKEY_up_ref(o->pkey.get()) != 1) return nullptr;
  return o->pkey.get();
}

extern "C" int32_t ZENC_InternalAddPrivateKey(uint32_t context, EVP_PKEY *key, uint32_t *keyObject) {
  if (key == nullptr || keyObject == nullptr) return QXR_ERR_BAD_ARGUMENT;
  zenc::Store &store = zenc::Store::instance();
  std::lock_guard<std::mutex> hold(store.mutex);
  if (context == zenc::kProcessWide || store.context(context) == nullptr) return QXR_ERR_BAD_ARGUMENT;
  // The caller keeps its reference. The extra one belongs to held, which releases it if building
  // the object throws.
  if (EVP_PKEY_up_ref(key) != 1) return QXR_ERR_NO_MEMORY;
  zenc::PkeyPtr held(key);
  try {
    return store.add(zenc::keyObject(std::move(held), true, context), keyObject);
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
}
