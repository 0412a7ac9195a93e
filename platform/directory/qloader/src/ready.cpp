#include "ready.h"

#include <atomic>
#include <cstdint>

namespace {
// Constant-initialised, so resolvers may read it at any point of the loader's life.
std::atomic<int32_t> ready_flag{0};
}  // namespace

namespace qloader {

bool loader_ready() { return ready_flag.load(std::memory_order_acquire) != 0; }

}  // namespace qloader

// Set by the host: nonzero offers the directory-client functions to later lookups, 0
// hides them again. Lookups already made keep what they found.
extern "C" __attribute__((visibility("default"))) void QLoaderSetReady(int32_t ready) {
  ready_flag.store(ready != 0 ? 1 : 0, std::memory_order_release);
}

extern "C" __attribute__((visibility("default"))) int32_t QLoaderIsReady(void) {
  return qloader::loader_ready() ? 1 : 0;
}
