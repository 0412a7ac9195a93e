// PKCS#7 bags read while allocations fail: every failure of a nothrow allocation inside the
// bag reader answers the directory's no-memory code and leaves the context usable. A
// program of its own, as it replaces the global nothrow operators new.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

#include "core/context/vriq.h"
#include "toolkit/certlist/cert_node.h"
#include "test_support/child_process.h"
#include "test_support/test_chain.h"
#include "vriq/vriq_codes.h"

namespace {

// The n-th nothrow allocation after arming fails (0: none).
int failAt = 0;
int seen = 0;
bool failed = false;

void* allocate(std::size_t n) noexcept {
  if (failAt != 0 && ++seen == failAt) {
    failed = true;
    return nullptr;
  }
  try {
    return ::operator new(n);  // the throwing form, which operator delete pairs with
  } catch (...) {
    return nullptr;
  }
}

void* allocateArray(std::size_t n) noexcept {
  if (failAt != 0 && ++seen == failAt) {
    failed = true;
    return nullptr;
  }
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateArray(n); }

namespace {

std::vector<uint8_t> bagOf(const std::vector<const std::vector<uint8_t>*>& certs) {
  char tmpl[] = "/tmp/vriq_bag_memXXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return {};
  const std::string folder = dir;
  test_chain::writePem(folder + "/in.pem", certs);
  const Outcome o = runProgram({"/usr/bin/openssl", "crl2pkcs7", "-nocrl", "-certfile", folder + "/in.pem",
                                "-outform", "DER", "-out", folder + "/bag.der"});
  const std::string s = o.exit_code == 0 ? read_file(folder + "/bag.der") : std::string();
  runProgram({"/bin/rm", "-rf", folder});
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(Pkcs7BagMemory, EveryFailedAllocationIsTheDirectoryNoMemoryCode) {
  const test_chain::Cert root = test_chain::make("Bag Root", nullptr, true);
  const test_chain::Cert inter = test_chain::make("Bag Inter", &root, true);
  const test_chain::Cert leaf = test_chain::make("Bag Leaf", &inter, false);
  const std::vector<uint8_t> bag = bagOf({&root.der, &leaf.der, &inter.der});
  ASSERT_FALSE(bag.empty());
  VRIQ v;
  int failures = 0;
  for (int n = 1; n < 1000; ++n) {
    SCOPED_TRACE(n);
    seen = 0;
    failed = false;
    failAt = n;
    const int32_t rc = v.HandlePKCS7SignedData(bag.data(), uint32_t(bag.size()), 1);
    failAt = 0;
    if (!failed) {
      ASSERT_EQ(rc, 0);
      break;
    }
    EXPECT_EQ(rc, KVR_ERR_NO_MEMORY);
    EXPECT_EQ(v.mNumberOfPKCS7Certs, 0u);
    ++failures;
  }
  EXPECT_GT(failures, 3);
  // The context reads the bag once the memory is there.
  ASSERT_EQ(v.HandlePKCS7SignedData(bag.data(), uint32_t(bag.size()), 1), 0);
  EXPECT_EQ(v.mNumberOfPKCS7Certs, 3u);
  ASSERT_NE(v.mPKCS7Root, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(v.mPKCS7Root->der, v.mPKCS7Root->der + v.mPKCS7Root->length), root.der);
}

}  // namespace
