#include "failing_allocations.h"

#include <cstddef>
#include <new>

namespace {

thread_local bool armed = false;
thread_local uint64_t left = 0;  // allocations until the failing one
thread_local bool reached = false;

bool failNow() {
  if (!armed) return false;
  if (--left != 0) return false;
  armed = false;  // one failure; what follows runs as usual
  reached = true;
  return true;
}

}  // namespace

namespace failing_allocations {

void arm(uint64_t n) {
  left = n;
  reached = false;
  armed = n != 0;
}

bool disarm() {
  armed = false;
  return reached;
}

}  // namespace failing_allocations

// The wrapped symbols (the linker sends the program's own calls here, __real_ goes on).
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void* __real__Znwm(size_t size);
void* __real__Znam(size_t size);
void* __real__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) noexcept;
void* __real__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) noexcept;

void* __wrap_malloc(size_t size) { return failNow() ? nullptr : __real_malloc(size); }
void* __wrap_calloc(size_t count, size_t size) { return failNow() ? nullptr : __real_calloc(count, size); }
void* __wrap_realloc(void* p, size_t size) { return failNow() ? nullptr : __real_realloc(p, size); }
void* __wrap__Znwm(size_t size) {
  if (failNow()) throw std::bad_alloc();
  return __real__Znwm(size);
}
void* __wrap__Znam(size_t size) {
  if (failNow()) throw std::bad_alloc();
  return __real__Znam(size);
}
void* __wrap__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) noexcept {
  return failNow() ? nullptr : __real__ZnwmRKSt9nothrow_t(size, tag);
}
void* __wrap__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) noexcept {
  return failNow() ? nullptr : __real__ZnamRKSt9nothrow_t(size, tag);
}
}
