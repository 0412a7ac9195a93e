/*
 * Drives the crypto client through start, counted restart, shutdown and failed start, and reads
 * the outcome from the client's global state and the provider's test hooks. That state belongs to
 * the whole process, so the Lifecycle tests depend on their fixture resetting it before and after
 * each one and can then expect exact values, such as a count of 1 after the first start. Several
 * tests also try the call lock afterwards, because a stub that kept it would block the next call.
 */
#include <gtest/gtest.h>

#include "client_guard.h"
#include "crypto/qxr_stubs.h"
#include "osa/osa_core.h"
#include "vriq/vriq_codes.h"

namespace {

using Lifecycle = CryptoClientTest;

TEST_F(Lifecycle, NullPointerIsRefusedAndChangesNothing) {
  EXPECT_EQ(QXR_Init(nullptr), QXR_ERR_BAD_ARGUMENT);
  EXPECT_EQ(qxrInitialized.load(), 0u);
  EXPECT_EQ(InitCounter, 0);
  EXPECT_EQ(hModule.load(), 0u);
}

TEST_F(Lifecycle, StartMakesTheModuleKnownToTheProvider) {
  ASSERT_EQ(QXR_Init(&word_), 0);
  EXPECT_EQ(qxrInitialized.load(), 1u);
  EXPECT_EQ(InitCounter, 1);
  ASSERT_NE(hModule.load(), 0u);
  EXPECT_EQ(QXRX_TestModuleStarted(hModule.load()), 1u);
  EXPECT_EQ(osaInitialized.load(), 1u);
}

TEST_F(Lifecycle, CountedStartsStopOnTheLastShutdownWithOneGoodbye) {
  ASSERT_EQ(QXR_Init(&word_), 0);
  // Kept in a local because the last shutdown sets hModule to 0, and the provider must still be
  // asked about the old handle.
  const uint32_t module = hModule.load();
  ASSERT_EQ(QXR_Init(&word_), 0);
  EXPECT_EQ(hModule.load(), module);  // a counted start keeps the handle
  EXPECT_EQ(InitCounter, 2);
  // Later values are compared with this one, so goodbyes sent by earlier tests do not matter.
  const uint32_t goodbyes = QXRX_TestGoodbyeCount();

  QXR_Shutdown();
  EXPECT_EQ(qxrInitialized.load(), 1u);
  EXPECT_EQ(QXRX_TestGoodbyeCount(), goodbyes);

  QXR_Shutdown();
  EXPECT_EQ(qxrInitialized.load(), 0u);
  EXPECT_EQ(QXRX_TestGoodbyeCount(), goodbyes + 1);
  EXPECT_EQ(QXRX_TestModuleStarted(module), 0u);
  EXPECT_EQ(hModule.load(), 0u);
  EXPECT_EQ(osaInitialized.load(), 0u);
}

TEST_F(Lifecycle, ShutdownAllStopsWhateverTheCount) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QXR_Init(&word_), 0);
  QXR_ShutdownAll();
  EXPECT_EQ(qxrInitialized.load(), 0u);
  EXPECT_EQ(InitCounter, 0);
}

TEST_F(Lifecycle, StoppingAStoppedClientChangesOnlyTheCount) {
  const uint32_t goodbyes = QXRX_TestGoodbyeCount();
  QXR_Shutdown();
  // An unmatched shutdown takes the count from 0 to -1; it is QXR_ShutdownAll that brings it back
  // to 0.
  EXPECT_EQ(InitCounter, -1);
  EXPECT_EQ(QXRX_TestGoodbyeCount(), goodbyes);
  QXR_ShutdownAll();
  EXPECT_EQ(InitCounter, 0);
}

TEST_F(Lifecycle, RestartGetsAFreshStart) {
  ASSERT_EQ(QXR_Init(&word_), 0);
  const uint32_t first = hModule.load();
  QXR_ShutdownAll();
  ASSERT_EQ(QXR_Init(&word_), 0);
  EXPECT_EQ(InitCounter, 1);
  EXPECT_EQ(QXRX_TestModuleStarted(hModule.load()), 1u);
  // The new handle may equal the old one, and then the provider rightly reports it as started.
  // Only when they differ can the old one be shown to be gone.
  if (first != hModule.load()) { EXPECT_EQ(QXRX_TestModuleStarted(first), 0u); }
}

TEST_F(Lifecycle, FailedProviderStartUndoesEverything) {
  // The provider's start now fails with -2, which the client reports as a code of its own and not
  // as the raw number.
  QXRX_TestSetStartResult(-2);
  EXPECT_EQ(QXR_Init(&word_), QXR_ERR_START_1499);
  EXPECT_EQ(qxrInitialized.load(), 0u);
  EXPECT_EQ(InitCounter, 0);
  EXPECT_EQ(hModule.load(), 0u);
  EXPECT_EQ(osaInitialized.load(), 0u);
  // The call lock is free: a stub takes and leaves it.
  uint32_t context = 0;
  EXPECT_EQ(QXR_CreateContext(0, &context), QXR_ERR_NOT_INITIALIZED);
  // trylock returns at once where a plain lock would hang the test if the stub had kept it. On 0
  // the test owns the lock and must release it.
  EXPECT_EQ(OSA_mutex_trylock(&qxrLock), 0);
  OSA_mutex_unlock(&qxrLock);

  QXRX_TestSetStartResult(0);
  EXPECT_EQ(QXR_Init(&word_), 0);
  EXPECT_EQ(InitCounter, 1);
}

TEST_F(Lifecycle, StubsRefuseWhileStoppedAndReachTheProviderWhileStarted) {
  uint32_t context = 0;
  EXPECT_EQ(QXR_CreateContext(0, &context), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QXR_DestroyContext(1), QXR_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QXR_GetModuleInfo(), -1400);

  ASSERT_EQ(QXR_Init(&word_), 0);
  ASSERT_EQ(QXR_CreateContext(0, &context), 0);
  EXPECT_EQ(QXRX_ContextCount(hModule.load()), 1u);
  EXPECT_EQ(QXR_CreateContext(1, &context), QXR_ERR_BAD_ARGUMENT);  // the provider's answer
  EXPECT_EQ(QXR_DestroyContext(context), 0);
  EXPECT_EQ(QXRX_ContextCount(hModule.load()), 0u);
  // The same answer as while stopped: this call's result does not change with the client's state.
  EXPECT_EQ(QXR_GetModuleInfo(), -1400);
  // Every call left the lock free, whatever its result.
  EXPECT_EQ(OSA_mutex_trylock(&qxrLock), 0);
  OSA_mutex_unlock(&qxrLock);

  QXR_ShutdownAll();
  EXPECT_EQ(QXR_CreateContext(0, &context), QXR_ERR_NOT_INITIALIZED);
}

TEST_F(Lifecycle, ProviderNotInitializedFromAStartedClientPassesUnchangedAndFreesTheLock) {
  ASSERT_EQ(QXR_Init(&word_), 0);
  // The provider forgets the module behind the client's back: it answers
  // QXR_ERR_NOT_INITIALIZED and leaves the call lock to the stub.
  ASSERT_EQ(QXRX_Goodbye(hModule.load()), 0);
  uint32_t context = 0;
  EXPECT_EQ(QXR_CreateContext(0, &context), QXR_ERR_NOT_INITIALIZED);
  // The client does not take the provider's answer as a sign that it was stopped itself, so its
  // own flag stays at 1.
  EXPECT_EQ(qxrInitialized.load(), 1u);
  EXPECT_EQ(OSA_mutex_trylock(&qxrLock), 0);
  OSA_mutex_unlock(&qxrLock);
}

TEST_F(Lifecycle, InitFlags) {
  EXPECT_EQ(QXR_SetInitFlags(0), 0);
  EXPECT_EQ(QXR_SetInitFlags(1), QXR_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QXR_SetInitFlags(-1), QXR_ERR_BAD_ARGUMENT);
}

TEST(ModuleId, DependsOnThePointer) {
  // Both variables are alive at the same time, so their addresses are sure to differ.
  int a = 0, b = 0;
  // Same second (the seconds field sits at bit 10 and up; the pointers differ below it).
  const uint32_t ida = generateModuleID(&a);
  const uint32_t idb = generateModuleID(&b);
  EXPECT_NE(ida, idb);
}

}  // namespace
