// Lightweight mutexes kept in a registry: a stale or foreign handle is refused instead of
// touching freed memory.
#include "brl/brl.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

namespace {

// owner is written only while lock is held, and a default thread id means that nobody holds it.
// This lets misuse be answered with a code where std::mutex alone would have undefined behaviour.
struct LMutex {
  std::mutex lock;
  std::atomic<std::thread::id> owner{};
};

struct Registry {
  std::mutex guard;
  std::unordered_map<BRL_LMutex, std::shared_ptr<LMutex>> mutexes;
  BRL_LMutex next = 1;  // ids are never reused, so a stale handle stays stale
};

Registry &registry() {
  static Registry *r = new Registry;  // outlives every static destructor that might still lock
  return *r;
}

// Hands out a shared reference, so a mutex erased meanwhile stays alive until the caller is done
// with it. The guard is dropped on return; held across a blocking lock, it would stall the calls
// on other handles.
std::shared_ptr<LMutex> find(BRL_LMutex id) {
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.guard);
  auto it = r.mutexes.find(id);
  return it == r.mutexes.end() ? nullptr : it->second;
}

}  // namespace

extern "C" int32_t BRL_LMutexCreate(BRL_LMutex *mutex, uint32_t flags) {
  if (mutex == nullptr) return BRL_ERR_BAD_ARGUMENT;
  *mutex = 0;
  if (flags != 0) return BRL_ERR_BAD_ARGUMENT;
  try {
    auto m = std::make_shared<LMutex>();
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.guard);
    BRL_LMutex id = r.next++;
    r.mutexes.emplace(id, std::move(m));
    *mutex = id;
    return BRL_OK;
  } catch (const std::bad_alloc &) {
    return BRL_ERR_NO_MEMORY;
  }
}

extern "C" int32_t BRL_LMutexAcquire(BRL_LMutex mutex) {
  std::shared_ptr<LMutex> m = find(mutex);
  if (!m) return BRL_ERR_BAD_ARGUMENT;
  // Only this thread can have stored its own id, so the comparison is dependable without holding
  // the lock.
  if (m->owner.load() == std::this_thread::get_id()) return BRL_ERR_DEADLOCK;
  m->lock.lock();
  m->owner.store(std::this_thread::get_id());
  return BRL_OK;
}

extern "C" int32_t BRL_LMutexRelease(BRL_LMutex mutex) {
  std::shared_ptr<LMutex> m = find(mutex);
  if (!m) return BRL_ERR_BAD_ARGUMENT;
  if (m->owner.load() != std::this_thread::get_id()) return BRL_ERR_NOT_OWNER;
  // Cleared before the unlock; the other way round could wipe out the id the next holder has just
  // stored.
  m->owner.store(std::thread::id());
  m->lock.unlock();
  return BRL_OK;
}

extern "C" int32_t BRL_LMutexDestroy(BRL_LMutex *mutex) {
  if (mutex == nullptr) return BRL_ERR_BAD_ARGUMENT;
  Registry &r = registry();
  std::shared_ptr<LMutex> m;
  {
    std::lock_guard<std::mutex> g(r.guard);
    auto it = r.mutexes.find(*mutex);
    if (it == r.mutexes.end()) return BRL_ERR_BAD_ARGUMENT;
    // Tested before try_lock, which is undefined on a std::mutex the calling thread already holds.
    if (it->second->owner.load() == std::this_thread::get_id()) return BRL_ERR_BUSY;
    if (!it->second->lock.try_lock()) return BRL_ERR_BUSY;
    it->second->lock.unlock();
    // m was declared outside the block, so the mutex is freed after the guard is released.
    m = std::move(it->second);
    r.mutexes.erase(it);
  }
  *mutex = 0;
  return BRL_OK;
}
