/*
 * Keeps the process's objects and contexts in one Store, as two maps keyed by object id and by
 * context number. Objects enter through add, are reached through visible, and leave through erase
 * or, with their whole context, through closeContext. None of these functions locks the mutex, and
 * the pointers they return hold only until the entry is erased, so they must not be used after the
 * lock is released.
 */
#include "objects.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <new>

#include "algorithms.h"

namespace zenc {

// The fields of the other kind are reset here and in setBytes, so an attribute is either a number
// or bytes, whatever it held before.
void Object::setNumber(uint32_t type, uint32_t value) {
  Attribute &a = attributes[type];
  a.isNumber = true;
  a.number = value;
  a.bytes.clear();
}

void Object::setBytes(uint32_t type, const uint8_t *data, size_t length) {
  Attribute &a = attributes[type];
  a.isNumber = false;
  a.number = 0;
  a.bytes.assign(data, data + length);
}

const Attribute *Object::find(uint32_t type) const {
  auto it = attributes.find(type);
  return it == attributes.end() ? nullptr : &it->second;
}

Store &Store::instance() {
  // Never destroyed: provider calls may still arrive while the process exits.
  static Store *store = new Store;
  return *store;
}

Store::Store() {
  // The default wrapping key of this provider: random for each process.
  Object key;
  key.secret = SecretBytes(32);
  // Without random bytes the store starts empty, and a search for the default wrapping key finds
  // nothing.
  if (RAND_bytes(key.secret.data(), 32) != 1) return;
  key.setNumber(ZENC_ATTR_CLASS, kClassSecretKey);
  key.setNumber(ZENC_ATTR_TOKEN, 1);
  key.setNumber(ZENC_ATTR_KEY_KIND, ZENC_KIND_DEFAULT_WRAPPING_KEY);
  std::vector<uint8_t> oid = oidDer(kDefaultWrappingKeyAlgorithm);
  key.setBytes(ZENC_ATTR_ALGORITHM_ID, oid.data(), oid.size());
  uint32_t id = 0;
  add(std::move(key), &id);
}

void Store::openContext(uint32_t context) { contexts_[context]; }

void Store::closeContext(uint32_t context) {
  contexts_.erase(context);
  for (auto it = objects_.begin(); it != objects_.end();) {
    // The second test keeps process-wide objects in place even if 0 is passed as the context.
    if (it->second.owner == context && context != kProcessWide)
      it = objects_.erase(it);
    else
      ++it;
  }
}

ContextState *Store::context(uint32_t context) {
  auto it = contexts_.find(context);
  return it == contexts_.end() ? nullptr : &it->second;
}

int32_t Store::add(Object object, uint32_t *id) {
  // The last value is never given out, so the counter cannot wrap round to 0.
  if (next_ == 0xFFFFFFFFu) return QXR_ERR_NO_MEMORY;
  try {
    // The counter moves on only after the insertion, so a failed add uses up no id.
    objects_.emplace(next_, std::move(object));
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
  *id = next_++;
  return 0;
}

Object *Store::visible(uint32_t context, uint32_t id) {
  auto it = objects_.find(id);
  if (it == objects_.end()) return nullptr;
  // Another context's object looks the same to the caller as an id that does not exist.
  if (it->second.owner != kProcessWide && it->second.owner != context) return nullptr;
  return &it->second;
}

void Store::erase(uint32_t id) { objects_.erase(id); }

}  // namespace zenc
