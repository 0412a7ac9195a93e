// The user export's chain from the organizational CA when its buffer cannot be had: the
// export answers -1212 rather than going on to another chain (the trusted roots), which
// would hand out a file whose chain the caller did not get to choose. A program of its
// own, as it replaces the global operators new and delete.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "key_export_fixture.h"
#include "vriq/vriq_codes.h"

namespace {

// While armed, the first throwing allocation of exactly failSize bytes fails (the buffers
// the library holds in containers); the nothrow forms, whose failures the library answers
// where they happen, are left alone.
size_t failSize = 0;
int failAt = 1;  // the how-manieth allocation of that size
int seenOfSize = 0;
bool failed = false;

void* allocate(std::size_t n) noexcept { return std::malloc(n == 0 ? 1 : n); }
// Out of line, so that the compiler does not take the operators' free for a mismatch.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

}  // namespace

// New and delete over malloc, every form, so that each block goes back the way it came.
void* operator new(std::size_t n) {
  if (failSize != 0 && n == failSize && !failed && ++seenOfSize == failAt) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace key_export_e2e {
namespace {

TEST_F(KeyExportTest, CaChainBufferThatCannotBeHadIsNoMemory) {
  constexpr char16_t kNick[] = u"Mail Key";
  const std::u16string user = newUserWithCertificate(kNick);
  const std::vector<uint8_t> ca = caCertificate();
  ASSERT_FALSE(ca.empty());
  setCaState(1);               // the chain is the CA's self-signed certificate
  trustCaInSecurityRoots(ca);  // and the trusted roots would give one too
  auto u = userContext(user);
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(u->ExportKey(kNick, kPassword.wide, kWithChain, &data, &length), 0);

  // Each allocation of the certificate's size in turn: the ones on the CA's way whose
  // failure the export remembers give way to the trusted roots (0); the chain buffer's is
  // answered at once.
  int noMemory = 0;
  for (int k = 1; k < 64; ++k) {
    SCOPED_TRACE(k);
    data = nullptr;
    length = 0;
    failed = false;
    seenOfSize = 0;
    failAt = k;
    failSize = ca.size();
    const int32_t rc = u->ExportKey(kNick, kPassword.wide, kWithChain, &data, &length);
    failSize = 0;
    if (!failed) {
      EXPECT_EQ(rc, 0);
      break;
    }
    if (rc == 0) continue;
    EXPECT_EQ(rc, VRIQ_ERR_NO_MEMORY);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    ++noMemory;
  }
  EXPECT_GT(noMemory, 0);
  // The context is usable afterwards.
  ASSERT_EQ(u->ExportKey(kNick, kPassword.wide, kWithChain, &data, &length), 0);
  const Opened o = open(data, length, kPassword);
  ASSERT_TRUE(o.ok) << o.info;
  ASSERT_EQ(o.cas.size(), 1u);
  EXPECT_EQ(o.cas[0], ca);
}

}  // namespace
}  // namespace key_export_e2e
