// Start-up and tear-down run by hand from the static archive, which carries no load hooks.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "brl/brl.h"
#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "core/context/vriq.h"
#include "core/startup/startup.h"
#include "crypto/qxr_client.h"
#include "kvr/zqc.h"

namespace {

using namespace vriq::binding;

// Start-up and tear-down run here in the test's own process, so the tests share its globals: the
// loaded flag, the lock, the function table and the state of the crypto client. init_code binds,
// and fini_code or ExitMethod unbinds. This test expects zeros, so it must not run between a start
// and its matching stop.
TEST(ByHand, TheArchiveStartsNothingUntilAsked) {
  EXPECT_EQ(ZQCFunctionsLoaded.load(), 0u);
  EXPECT_EQ(ZQCLock.load(), 0u);
  EXPECT_EQ(BRL_StartupCount(static_cast<uint32_t>(getpid())), 0u);
}

TEST(ByHand, StartAndStopStandAlone) {
  const uint32_t pid = static_cast<uint32_t>(getpid());
  ::testing::internal::CaptureStdout();
  init_code();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // init_code prints this line itself, hence the capture around it; the exact match also rules out
  // any other output.
  EXPECT_EQ(out, "We are not in Mobin. pid = " + std::to_string(pid) + "\n");
  EXPECT_EQ(ZQCFunctionsLoaded.load(), 1u);
  EXPECT_EQ(ZQCInitialized.load(), 0u);
  EXPECT_NE(ZQCLock.load(), 0u);
  EXPECT_EQ(BRL_StartupCount(pid), 1u);
  {
    VRIQ context;
    EXPECT_EQ(context.GetCcode(), 0);
    EXPECT_EQ(qxrInitialized.load(), 1u);
  }

  fini_code();
  EXPECT_EQ(ZQCFunctionsLoaded.load(), 0u);
  EXPECT_EQ(ZQCLock.load(), 0u);
  EXPECT_EQ(qxrInitialized.load(), 0u);
  EXPECT_EQ(BRL_StartupCount(pid), 0u);
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  EXPECT_EQ(ZQCCreateContext(pid, &context), KVR_ERR_CLIENT_NOT_BOUND);
  VRIQ refused;
  EXPECT_EQ(refused.GetCcode(), KVR_ERR_CLIENT_NOT_BOUND);
  QXR_ShutdownAll();
}

// A client call that stays inside the client until released.
std::atomic<bool> inside{false};
std::atomic<bool> release{false};
int32_t slowSetFlags(KVR_CONTEXT, uint32_t, uint32_t) {
  inside = true;
  while (!release.load()) std::this_thread::yield();
  return 0;
}

TEST(ByHand, TearDownWaitsForTheCallsInsideTheClient) {
  // Filling one slot and setting the loaded flag is enough for the wrapper to reach slowSetFlags,
  // so init_code is not needed.
  ZQCFunctionTable[slotOf(kList_ZQCSetContextFlags)] = reinterpret_cast<void*>(&slowSetFlags);
  ZQCFunctionsLoaded = 1;
  // Starts at -1 so that the 0 checked at the end can only come from slowSetFlags.
  int32_t callResult = -1;
  std::thread caller([&] { callResult = ZQCSetContextFlags(1, 4, 0); });
  while (!inside.load()) std::this_thread::yield();

  std::atomic<bool> exited{false};
  std::thread tearDown([&] {
    ExitMethod();
    exited = true;
  });
  // Tear-down has refused new calls and cleared the table, but waits for the one inside.
  while (ZQCFunctionsLoaded.load() != 0) std::this_thread::yield();
  EXPECT_EQ(ZQCSetContextFlags(1, 4, 0), KVR_ERR_CLIENT_NOT_BOUND);
  // Gives ExitMethod time to return too early; without the pause the next check could pass by
  // luck.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(exited.load());
  // Must come before both joins: the caller spins until this is set, and tear-down waits for the
  // caller.
  release = true;
  caller.join();
  tearDown.join();
  EXPECT_TRUE(exited.load());
  EXPECT_EQ(callResult, 0);
  EXPECT_EQ(callsInFlight(), 0u);
}

}  // namespace
