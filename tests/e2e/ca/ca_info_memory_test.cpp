// GetCAInfo while allocations fail: a node that cannot be made ends the walk over the CA's
// CRL configurations with -1212, the nodes made so far stay listed, and the count output
// says how many there are. A program of its own, as it replaces the global nothrow
// operators new.

#include <gtest/gtest.h>

#include <new>

#include "ca_fixture.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

// The n-th nothrow allocation after arming fails (0: none).
int failAt = 0;
int seen = 0;
bool failed = false;

bool failNow() {
  if (failAt == 0 || ++seen != failAt) return false;
  failed = true;
  return true;
}

}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (failNow()) return nullptr;
  try {
    return ::operator new(n);  // the throwing form, which operator delete pairs with
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (failNow()) return nullptr;
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace ca_e2e {
namespace {

TEST_F(CaTest, CAInfoCountsTheConfigurationsListedBeforeAFailedAllocation) {
  const std::u16string ca = ensureCA();
  ASSERT_FALSE(ca.empty());
  // Three configuration values on the CA object, as the CRL configuration creator adds them.
  const KVR_CONTEXT c = static_cast<KVR_CONTEXT>(v_->mContext);
  ASSERT_EQ(ZQCResolveName(c, 0x44, ca.c_str()), 0);
  const char16_t* paths[] = {u"one", u"two", u"three"};
  for (uint32_t i = 0; i < 3; ++i) {
    KVR_Path p{i + 1, ca.c_str(), paths[i]};
    KVR_Value add{};
    add.operation = KVR_MOD_ADD_VALUE;
    add.syntax = KVR_SYNTAX_PATH;
    add.valueSize = sizeof p;
    add.attributeName = UA_KVRPKI_CRL_CONFIGURATION_DN_LIST;
    add.value = &p;
    ASSERT_EQ(ZQCModifyEntry(c, 1, &add), 0) << i;
  }
  uint32_t count = 0;
  ASSERT_EQ(v_->GetCAInfo(ca.c_str(), &count), 0);
  ASSERT_EQ(count, 3u);

  int midWalk = 0;
  for (int n = 1; n < 10000; ++n) {
    SCOPED_TRACE(n);
    count = 0xDEAD;
    seen = 0;
    failed = false;
    failAt = n;
    const int32_t rc = v_->GetCAInfo(ca.c_str(), &count);
    failAt = 0;
    if (!failed) {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(count, 3u);
      break;
    }
    if (rc != VRIQ_ERR_NO_MEMORY || v_->mNumberOfCRLConfigurations == 0) continue;
    ++midWalk;
    EXPECT_EQ(count, v_->mNumberOfCRLConfigurations);
    uint32_t number = 0;
    const char16_t *dn = nullptr, *path = nullptr;
    EXPECT_EQ(v_->CRLConfigurationDN(count - 1, &number, &dn, &path), 0);
    EXPECT_EQ(v_->CRLConfigurationDN(count, &number, &dn, &path), VRIQ_ERR_NO_DATA);
  }
  EXPECT_GT(midWalk, 0) << "no allocation failed in the middle of the walk";
}

}  // namespace
}  // namespace ca_e2e
