// Certificate cache: each cache keeps copies of the elements added to it, in order.
#include "hooks.h"

#include "vriq/vriq_codes.h"
#include "zenc_protocol/secret_bytes.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Wrapped keys and key files are secrets: each element's bytes sit in the wiping holder,
// and the list moves them when it grows, so no copy is freed unwiped.
struct Element {
  uint32_t type;
  zenc_protocol::SecretBytes bytes;

  Element(uint32_t t, const uint8_t *data, size_t length) : type(t), bytes(data, length) {}
};

// guard covers both the map and next; each entry point takes it before touching either.
struct Caches {
  std::mutex guard;
  std::map<int32_t, std::vector<Element>> caches;
  int32_t next = 1;
};

// Created on first use and never destroyed, so calls made while static objects are torn down still
// find it.
Caches &caches() {
  static Caches *c = new Caches;
  return *c;
}

bool known_type(uint32_t type) {
  return type == VRIQT_CACHE_CERTIFICATE || type == VRIQT_CACHE_ROOT || type == VRIQT_CACHE_WRAPPED_KEY ||
         type == VRIQT_CACHE_KEY_FILE;
}

}  // namespace

extern "C" int32_t VRIQT_CacheCreate(int32_t *cache) {
  if (cache == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *cache = -1;
  Caches &c = caches();
  try {
    std::lock_guard<std::mutex> g(c.guard);
    // next stops at INT32_MAX, so the increment cannot overflow and the last id given out is
    // INT32_MAX - 1.
    if (c.next == INT32_MAX) return VRIQ_ERR_FAILURE;  // ids are not reused
    int32_t id = c.next++;
    c.caches.emplace(id, std::vector<Element>());
    *cache = id;
    return 0;
  } catch (const std::bad_alloc &) {
    return VRIQ_ERR_NO_MEMORY;
  }
}

extern "C" int32_t VRIQT_CacheFree(int32_t cache) {
  Caches &c = caches();
  std::lock_guard<std::mutex> g(c.guard);
  // erase destroys the elements with their cache and yields 0 for an unknown id, so a second free
  // of the same handle is refused.
  return c.caches.erase(cache) == 1 ? 0 : VRIQ_ERR_BAD_PARAMETER;
}

extern "C" int32_t VRIQT_CacheAddElement(int32_t cache, uint32_t type, const uint8_t *data, uint32_t length,
                                         uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                                         uint32_t reserved4) {
  // Null data with length 0 passes and is stored as an empty element, which still takes an index.
  if (!known_type(type) || (data == nullptr && length != 0) || reserved1 != 0 || reserved2 != 0 ||
      reserved3 != 0 || reserved4 != 0) {
    vriqt::trace("VRIQT_CacheAddElement: bad argument (type %u, length %u).", type, length);
    return VRIQ_ERR_BAD_PARAMETER;
  }
  Caches &c = caches();
  try {
    std::lock_guard<std::mutex> g(c.guard);
    auto it = c.caches.find(cache);
    if (it == c.caches.end()) {
      vriqt::trace("VRIQT_CacheAddElement: unknown cache %d.", cache);
      return VRIQ_ERR_BAD_PARAMETER;
    }
    // Built in place at the end of the list, so an element's index is the number of elements added
    // before it.
    it->second.emplace_back(type, data, size_t{length});
    return 0;
  } catch (const std::bad_alloc &) {
    return VRIQ_ERR_NO_MEMORY;
  }
}

extern "C" int32_t VRIQT_CacheGetElement(int32_t cache, uint32_t index, uint32_t *type, const uint8_t **data,
                                         uint32_t *length) {
  if (type == nullptr || data == nullptr || length == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Caches &c = caches();
  std::lock_guard<std::mutex> g(c.guard);
  auto it = c.caches.find(cache);
  if (it == c.caches.end()) return VRIQ_ERR_BAD_PARAMETER;
  // With two elements, indexes 0 and 1 succeed and 2 gives VRIQ_ERR_NO_DATA, so a caller can count
  // up from 0 until that code.
  if (index >= it->second.size()) return VRIQ_ERR_NO_DATA;
  // Has to be a reference: data would otherwise point into a local copy that dies on return. The
  // length fits 32 bits because it came in as a uint32_t.
  const Element &e = it->second[index];
  *type = e.type;
  *data = e.bytes.data();
  *length = static_cast<uint32_t>(e.bytes.size());
  return 0;
}
