/*
 * Checks how a module starts, works and ends with the provider, and who may use which context.
 * QXRX_Hello registers a module together with its call lock, contexts are then made and destroyed
 * under that module, and QXRX_Goodbye ends both. The releases counter of FakeLock is the main
 * witness: a call that runs under a known module's lock must release it once, also when it refuses
 * its arguments. Calls for an unknown module have no lock to release, and the session-key calls at
 * the end take neither a module nor a lock.
 */
#include "fake_lock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Starts the module before each test with a fresh lock whose count is zero. Hello and goodbye do
// not add to that count, so a test can compare it directly with the number of calls it made.
class Provider : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QXRX_Hello(module_, &lock_, FakeLock::unlock), 0); }
  // The result is ignored because a test may already have ended the module itself.
  void TearDown() override { QXRX_Goodbye(module_); }
  const uint32_t module_ = 0x5A5A0001;
  FakeLock lock_;
};

}  // namespace

TEST(ProviderStart, RefusesBadStarts) {
  FakeLock lock;
  EXPECT_EQ(QXRX_Hello(0, &lock, FakeLock::unlock), QXRX_START_BAD_MODULE);
  EXPECT_EQ(QXRX_Hello(7, nullptr, FakeLock::unlock), QXRX_START_BAD_LOCK);
  EXPECT_EQ(QXRX_Hello(7, &lock, nullptr), QXRX_START_BAD_LOCK);
  // Succeeds only if the three refused starts above left nothing registered under 7.
  ASSERT_EQ(QXRX_Hello(7, &lock, FakeLock::unlock), 0);
  EXPECT_EQ(QXRX_Hello(7, &lock, FakeLock::unlock), QXRX_START_ALREADY_KNOWN);
  EXPECT_EQ(QXRX_Goodbye(7), 0);
  EXPECT_EQ(QXRX_Goodbye(7), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(lock.releases, 0);  // start and goodbye do not run under the call lock
}

// The module is looked up first: null pointers and made-up handles do not change the answer.
TEST(ProviderStart, UnknownModuleAnswersNotInitializedAndLeavesTheLock) {
  uint32_t context = 0;
  EXPECT_EQ(QXRX_CreateContext(0xDEAD, 0, &context), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QXRX_DestroyContext(0xDEAD, 1), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QXRX_WrapKey(0xDEAD, 1, nullptr, 0, 0, 2, 3, nullptr, nullptr), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(SSLX_DestroySSLKeys(0xDEAD, 1), QXR_ERR_NOT_INITIALIZED);
}

TEST_F(Provider, ContextsBelongToTheirModule) {
  uint32_t a = 0, b = 0;
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &a), 0);
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &b), 0);
  // Zero and all ones must not be handed out as handles, and two live contexts must differ.
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, 0xFFFFFFFFu);
  EXPECT_EQ(QXRX_ContextCount(module_), 2u);

  FakeLock other_lock;
  const uint32_t other = 0x5A5A0002;
  ASSERT_EQ(QXRX_Hello(other, &other_lock, FakeLock::unlock), 0);
  EXPECT_EQ(QXRX_DestroyContext(other, a), QXR_ERR_BAD_ARGUMENT);  // not its context
  // The refused call releases the lock of the module that called, not that of the context's owner.
  EXPECT_EQ(other_lock.releases, 1);
  EXPECT_EQ(QXRX_Goodbye(other), 0);

  EXPECT_EQ(QXRX_DestroyContext(module_, a), 0);
  EXPECT_EQ(QXRX_DestroyContext(module_, a), QXR_ERR_BAD_ARGUMENT);  // already gone
  EXPECT_EQ(QXRX_ContextCount(module_), 1u);
  // Two creates and two destroys make 4. QXRX_ContextCount does not touch the lock, and the other
  // module's call was counted on its own lock.
  EXPECT_EQ(lock_.releases, 4);  // each call released the lock exactly once
}

TEST_F(Provider, CreateContextRefusesBadArguments) {
  uint32_t context = 0;
  EXPECT_EQ(QXRX_CreateContext(module_, 1, &context), QXR_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QXRX_CreateContext(module_, 0, nullptr), QXR_ERR_BAD_ARGUMENT);
  // Both refusals released the lock, yet no context was left behind.
  EXPECT_EQ(lock_.releases, 2);
  EXPECT_EQ(QXRX_ContextCount(module_), 0u);
}

TEST_F(Provider, GoodbyeReleasesTheContextsAndEndsTheModule) {
  uint32_t context = 0;
  ASSERT_EQ(QXRX_CreateContext(module_, 0, &context), 0);
  ASSERT_EQ(QXRX_Goodbye(module_), 0);
  EXPECT_EQ(QXRX_ContextCount(module_), 0u);
  // Taken after the goodbye, so the comparison below covers only the call that follows it.
  const int before = lock_.releases;
  EXPECT_EQ(QXRX_DestroyContext(module_, context), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(lock_.releases, before);
  // A new start gets a clean module; the old context stays gone.
  ASSERT_EQ(QXRX_Hello(module_, &lock_, FakeLock::unlock), 0);
  // The answer changes from not initialized to bad argument: the module is known again, but its
  // old handle did not come back with it.
  EXPECT_EQ(QXRX_DestroyContext(module_, context), QXR_ERR_BAD_ARGUMENT);
}

TEST_F(Provider, CallsOnAForeignContextOrUnfilledAnswerBadArgumentAndReleaseTheLock) {
  uint32_t word = 0;
  // No context was created in this test, so handle 1 belongs to nobody. The calls are wrapped in
  // lambdas to run one at a time in the loop, where the lock can be checked after each.
  const std::vector<std::pair<std::string, std::function<int32_t()>>> calls = {
      {"FindObjectsInit", [&] { return QXRX_FindObjectsInit(module_, 1, nullptr, 0); }},
      {"FindObjects", [&] { return QXRX_FindObjects(module_, 1, &word, &word); }},
      {"GetAttributeValue", [&] { return QXRX_GetAttributeValue(module_, 1, 2, nullptr, 0); }},
      {"WrapKey", [&] { return QXRX_WrapKey(module_, 1, nullptr, 0, 0, 2, 3, nullptr, &word); }},
      {"UnwrapKey", [&] { return QXRX_UnwrapKey(module_, 1, 2, nullptr, 0, &word); }},
      {"GetPolicyInfo", [&] { return QXRX_GetPolicyInfo(module_, 8, 0x440000, &word, &word, &word, nullptr, &word); }},
      {"KeyExchangePhase2",
       [&] { return QXRX_KeyExchangePhase2(module_, 1, nullptr, 2, nullptr, 0, nullptr, 0, 0, 0, &word); }},
      {"SSLX_CalcMAC", [&] { return SSLX_CalcMAC(module_, 1, 2, nullptr, 0x17, nullptr, 0, nullptr); }},
  };
  int expected_releases = 0;
  for (const auto &call : calls) {
    EXPECT_EQ(call.second(), QXR_ERR_BAD_ARGUMENT) << call.first;
    // The expected count grows by one per call, so a missing release and a double one are both
    // caught at the call that caused them.
    EXPECT_EQ(lock_.releases, ++expected_releases) << call.first;
  }
}

TEST_F(Provider, PolicyWordOfTheSessionKeyExchange) {
  uint32_t value = 0, v2 = 9, v3 = 9, length = 0;
  uint8_t flag = 9;
  ASSERT_EQ(QXRX_GetPolicyInfo(module_, 7, 0x440000, &value, &v2, &v3, &flag, &length), 0);
  EXPECT_EQ(value, ZENC_SESSION_POLICY);
  EXPECT_EQ(lock_.releases, 1);
}

// An unknown connection gets different answers: a reply without a message before it is a bad
// argument, while finishing reports that no session key was found.
TEST(ProviderSessionKeys, TakeNoLockAndRefuseANonzeroFirstArgument) {
  uint32_t length = 8;
  uint8_t buffer[8] = {};
  EXPECT_EQ(PRXDFMX_GetSessionKeyMessage(1, 9, buffer, 8, buffer, &length, 0), QXR_ERR_BAD_ARGUMENT);
  EXPECT_EQ(PRXDFMX_GetSessionKeyMessage(0, 9, buffer, 8, buffer, &length, 0), QXR_ERR_BAD_ARGUMENT);  // no key
  EXPECT_EQ(PRXDFMX_PutSessionKeyMessage(0, 9, buffer, 8), QXR_ERR_BAD_ARGUMENT);  // nothing sent
  EXPECT_EQ(PRXDFMX_FinishSessionKey(0, 9), QXR_ERR_SESSION_KEY_NOT_FOUND);
  EXPECT_EQ(PRXDFMX_FinishSessionKeyGeneric(0, 9, 2), QXR_ERR_SESSION_KEY_NOT_FOUND);
}
