// Counts heap allocations of the whole program: the allocator entry points are replaced and
// forward to the C library's own. operator new of libstdc++ calls malloc, so it is counted
// too; so are OpenSSL's and Mbed TLS's allocations. The octets in use are counted the same
// way, for the peak memory of a decode.
#include "alloc_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<uint64_t> allocations{0};
std::atomic<bool> tracking{false};
std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peak{0};

void* added(void* p) {
  if (p == nullptr || !tracking.load(std::memory_order_relaxed)) return p;
  const int64_t now = inUse.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}

void removed(void* p) {
  if (p != nullptr && tracking.load(std::memory_order_relaxed)) inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }
void StartPeak() {
  inUse.store(0, std::memory_order_relaxed);
  peak.store(0, std::memory_order_relaxed);
  tracking.store(true, std::memory_order_relaxed);
}
int64_t StopPeak() {
  tracking.store(false, std::memory_order_relaxed);
  return peak.load(std::memory_order_relaxed);
}

extern "C" {
void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return added(__libc_malloc(size));
}
void* calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return added(__libc_calloc(count, size));
}
void* realloc(void* p, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  removed(p);
  void* q = __libc_realloc(p, size);
  if (q == nullptr && size != 0) return added(p);  // the old block stays
  return added(q);
}
void* aligned_alloc(size_t alignment, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return added(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = added(__libc_memalign(alignment, size));
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) {
  removed(p);
  __libc_free(p);
}
}
