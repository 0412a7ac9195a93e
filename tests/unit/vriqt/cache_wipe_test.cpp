// Secrets kept by the certificate cache are wiped before their memory is freed. This program
// replaces the global operator delete (the toolkit's library resolves to it too) and looks
// into each block before it goes back; sanitizer builds keep their own allocator.
#include "vriqt/vriqt.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VRIQ_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VRIQ_OWN_ALLOCATOR 1
#endif

namespace {

const char kMarker[] = "wrapped-key-marker-5c9e";
bool watching = false;
int freedWithTheSecret = 0;

[[maybe_unused]] void look(void *p, size_t n) {  // unused where the sanitizer's allocator stays
  if (watching && p && memmem(p, n, kMarker, sizeof kMarker - 1)) ++freedWithTheSecret;
}

}  // namespace

#ifndef VRIQ_OWN_ALLOCATOR
// New over malloc as well, so that the delete below frees what its own new allocated.
void *operator new(size_t n) {
  if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
  if (p) look(p, malloc_usable_size(p));
  std::free(p);
}
void operator delete(void *p, size_t n) noexcept {
  look(p, n);
  std::free(p);
}
#endif

TEST(ToolkitCacheWipe, SecretElementsAreWipedBeforeTheirMemoryIsFreed) {
#ifdef VRIQ_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator cannot be watched";
#endif
  for (uint32_t type : {uint32_t{VRIQT_CACHE_WRAPPED_KEY}, uint32_t{VRIQT_CACHE_KEY_FILE}}) {
    SCOPED_TRACE(type);
    int32_t cache = -1;
    ASSERT_EQ(VRIQT_CacheCreate(&cache), 0);
    std::string secret = std::string(kMarker) + std::string(200, 'k');
    freedWithTheSecret = 0;
    watching = true;
    // Enough elements that the cache's list grows, moving the ones it holds.
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(VRIQT_CacheAddElement(cache, type, reinterpret_cast<const uint8_t *>(secret.data()),
                                      uint32_t(secret.size()), 0, 0, 0, 0),
                0);
    ASSERT_EQ(VRIQT_CacheFree(cache), 0);
    watching = false;
    EXPECT_EQ(freedWithTheSecret, 0);
  }
}
