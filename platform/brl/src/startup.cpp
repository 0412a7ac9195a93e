// Start-up and clean-up keyed by process id: each start-up needs its own clean-up.
#include "brl/brl.h"

#include <map>
#include <mutex>
#include <new>

namespace {

// Allocated once and never deleted, so calls made during static destruction still find a live
// mutex.
std::mutex &guard() {
  static std::mutex *m = new std::mutex;
  return *m;
}

std::map<uint32_t, uint32_t> &started() {
  static auto *m = new std::map<uint32_t, uint32_t>;
  return *m;
}

}  // namespace

extern "C" int32_t BRL_Startup(uint32_t processId, uint32_t flags) {
  if (flags != 0) return BRL_ERR_BAD_ARGUMENT;
  try {
    std::lock_guard<std::mutex> g(guard());
    // An unseen id starts at 0 in the map, so its first start-up makes the count 1.
    ++started()[processId];
    return BRL_OK;
  } catch (const std::bad_alloc &) {
    return BRL_ERR_NO_MEMORY;
  }
}

extern "C" int32_t BRL_Cleanup(uint32_t processId) {
  std::lock_guard<std::mutex> g(guard());
  auto it = started().find(processId);
  if (it == started().end()) return BRL_ERR_NOT_STARTED;
  // Erasing at zero makes a surplus clean-up fail: after two start-ups, the third clean-up gets
  // -6.
  if (--it->second == 0) started().erase(it);
  return BRL_OK;
}

extern "C" uint32_t BRL_StartupCount(uint32_t processId) {
  std::lock_guard<std::mutex> g(guard());
  auto it = started().find(processId);
  return it == started().end() ? 0 : it->second;
}
