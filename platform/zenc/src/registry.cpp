/*
 * Keeps, under one mutex, which client modules have started and which contexts each of them owns.
 * Two maps mirror each other: a module holds the set of its contexts, and context_owner leads from
 * a context back to its module. A module must be started before it can create contexts, and ending
 * it removes them from both maps. Call copies the client's unlock function out of the map and runs
 * it when the call ends.
 */
#include "registry.h"

#include <map>
#include <mutex>
#include <new>
#include <set>

namespace zenc {
namespace {

// lock is opaque here: it is only handed back to unlock.
struct Module {
  void *lock;
  QXRX_UnlockFunction unlock;
  std::set<uint32_t> contexts;
};

// A context is in its module's set exactly when context_owner maps it to that module; changes to
// either are made under guard.
struct Registry {
  std::mutex guard;
  std::map<uint32_t, Module> modules;
  std::map<uint32_t, uint32_t> context_owner;
  uint32_t next_context = 1;  // never 0 or all ones, never reused
};

Registry &registry() {
  // Never deleted, so calls made while the process shuts down still find it.
  static Registry *r = new Registry;
  return *r;
}

}  // namespace

Call::Call(uint32_t module) {
  Registry &r = registry();
  // guard covers only the lookup. The copies stay usable if the module is ended while this call
  // runs.
  std::lock_guard<std::mutex> g(r.guard);
  auto it = r.modules.find(module);
  if (it != r.modules.end()) {
    lock_ = it->second.lock;
    unlock_ = it->second.unlock;
  }
}

Call::~Call() {
  // Runs without holding guard, so an unlock function that calls back into the registry does not
  // deadlock.
  if (unlock_ != nullptr) unlock_(lock_);
}

int32_t start_module(uint32_t module, void *lock, QXRX_UnlockFunction unlock) {
  if (module == 0) return QXRX_START_BAD_MODULE;
  if (lock == nullptr || unlock == nullptr) return QXRX_START_BAD_LOCK;
  Registry &r = registry();
  try {
    std::lock_guard<std::mutex> g(r.guard);
    if (r.modules.count(module) != 0) return QXRX_START_ALREADY_KNOWN;
    r.modules.emplace(module, Module{lock, unlock, {}});
    return 0;
  } catch (const std::bad_alloc &) {
    return QXRX_START_NO_MEMORY;
  }
}

int32_t end_module(uint32_t module) {
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.guard);
  auto it = r.modules.find(module);
  if (it == r.modules.end()) return QXR_ERR_NOT_INITIALIZED;
  // The owner entries go first, because erasing the module destroys the set being walked.
  for (uint32_t context : it->second.contexts) r.context_owner.erase(context);
  r.modules.erase(it);
  return 0;
}

int32_t create_context(uint32_t module, uint32_t *context) {
  Registry &r = registry();
  try {
    std::lock_guard<std::mutex> g(r.guard);
    auto it = r.modules.find(module);
    if (it == r.modules.end()) return QXR_ERR_NOT_INITIALIZED;
    // 0xFFFFFFFE is the last number given out; after it creation fails and the counter does not
    // wrap to 0.
    if (r.next_context == 0xFFFFFFFFu) return QXR_ERR_NO_MEMORY;
    uint32_t id = r.next_context;
    it->second.contexts.insert(id);
    // If this insertion throws, the first one is undone so that the maps still agree. The number
    // is not used up, since the counter moves only afterwards.
    try {
      r.context_owner.emplace(id, module);
    } catch (...) {
      it->second.contexts.erase(id);
      throw;
    }
    ++r.next_context;
    *context = id;
    return 0;
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
}

int32_t destroy_context(uint32_t module, uint32_t context) {
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.guard);
  auto owner = r.context_owner.find(context);
  if (owner == r.context_owner.end() || owner->second != module) return QXR_ERR_BAD_ARGUMENT;
  // The owner entry just found proves that the module exists, so operator[] does not create one
  // here.
  r.modules[module].contexts.erase(context);
  r.context_owner.erase(owner);
  return 0;
}

uint32_t context_count(uint32_t module) {
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.guard);
  auto it = r.modules.find(module);
  return it == r.modules.end() ? 0 : static_cast<uint32_t>(it->second.contexts.size());
}

bool module_started(uint32_t module) {
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.guard);
  return r.modules.count(module) != 0;
}

}  // namespace zenc

namespace zenc {

bool owns_context(uint32_t module, uint32_t context) {
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.guard);
  auto owner = r.context_owner.find(context);
  return owner != r.context_owner.end() && owner->second == module;
}

// A copy in ascending order, which may be out of date once guard is released.
std::vector<uint32_t> module_contexts(uint32_t module) {
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.guard);
  auto it = r.modules.find(module);
  if (it == r.modules.end()) return {};
  return std::vector<uint32_t>(it->second.contexts.begin(), it->second.contexts.end());
}

}  // namespace zenc
