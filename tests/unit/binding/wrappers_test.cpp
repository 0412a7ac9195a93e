#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/binding/zqc_binding.h"
#include "kvr/zqc.h"
#include "table_guard.h"

namespace {

using vriq::binding::callsInFlight;

// Calls every client wrapper with zero arguments; `check` sees the result of each that has one.
template <typename Check>
void callEveryWrapper(Check check) {
#define KVR_ZQC_FN(ret, name, params, args) \
  if constexpr (std::is_void_v<ret>) {      \
    callWithDefaults(&name);                \
  } else {                                  \
    check(#name, callWithDefaults(&name));  \
  }
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
}

int32_t neverCalled(KVR_CONTEXT) {
  ADD_FAILURE() << "an unbound wrapper reached the client";
  return 0;
}

class Wrappers : public BindingTest {};

TEST_F(Wrappers, UnboundEveryWrapperRefusesWithoutCounting) {
  // Slots filled but the flag down, as before start-up binds or after tear-down clears it.
  for (int i = 0; i < kZQCClientSlots; ++i)
    ZQCFunctionTable[i] = reinterpret_cast<void*>(&neverCalled);
  ZQCFunctionTable[kZQCUnusedClientSlot] = nullptr;
  int calls = 0;
  callEveryWrapper([&](const char* name, int32_t rc) {
    EXPECT_EQ(rc, KVR_ERR_CLIENT_NOT_BOUND) << name;
    EXPECT_EQ(callsInFlight(), 0u) << name;
    ++calls;
  });
  EXPECT_EQ(calls, kZQCClientSlots - 2);  // all but slot 3 and the result-less ZQCFreeContext
}

TEST_F(Wrappers, FlagUpButSlotEmptyRefuses) {
  // A call that passed the flag test while tear-down empties the table.
  ZQCFunctionsLoaded = 1;
  callEveryWrapper(
      [](const char* name, int32_t rc) { EXPECT_EQ(rc, KVR_ERR_CLIENT_NOT_BOUND) << name; });
  EXPECT_EQ(callsInFlight(), 0u);
}

uint32_t inFlightSeen = 0;
KVR_CONTEXT freedContext = 0;

int32_t logoutSeeingCounter(KVR_CONTEXT context) {
  inFlightSeen = callsInFlight();
  return static_cast<int32_t>(context) + 1;
}

void freeSeeingCounter(KVR_CONTEXT context) {
  inFlightSeen = callsInFlight();
  freedContext = context;
}

TEST_F(Wrappers, BoundCallsPassArgumentsAndCountThemselves) {
  ZQCFunctionsLoaded = 1;
  ZQCFunctionTable[20] = reinterpret_cast<void*>(&logoutSeeingCounter);  // ZQCLogout
  ZQCFunctionTable[11] = reinterpret_cast<void*>(&freeSeeingCounter);    // ZQCFreeContext
  inFlightSeen = 0;
  EXPECT_EQ(ZQCLogout(41), 42);
  EXPECT_EQ(inFlightSeen, 1u);
  EXPECT_EQ(callsInFlight(), 0u);
  inFlightSeen = 0;
  ZQCFreeContext(77);
  EXPECT_EQ(freedContext, 77u);
  EXPECT_EQ(inFlightSeen, 1u);
  EXPECT_EQ(callsInFlight(), 0u);

  ZQCFunctionsLoaded = 0;
  freedContext = 0;
  ZQCFreeContext(78);  // unbound: no effect
  EXPECT_EQ(freedContext, 0u);
}

std::atomic<int> insideClient{0};

int32_t slowCall(KVR_CONTEXT) {
  insideClient.fetch_add(1);
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  insideClient.fetch_sub(1);
  return 0;
}

// Tear-down order: flag down, slots emptied, wait for no call in flight. Once the wait is
// over no thread may still be inside the client.
TEST_F(Wrappers, TearDownWaitsForCallsInFlight) {
  for (int round = 0; round < 20; ++round) {
    ZQCFunctionTable[2] = reinterpret_cast<void*>(&slowCall);  // ZQCAuthenticateConnection
    ZQCFunctionsLoaded = 1;
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
      callers.emplace_back([&] {
        while (!stop.load()) {
          const int32_t rc = ZQCAuthenticateConnection(1);
          if (rc != 0 && rc != KVR_ERR_CLIENT_NOT_BOUND) ADD_FAILURE() << rc;
        }
      });
    while (insideClient.load() == 0) std::this_thread::yield();
    ZQCFunctionsLoaded = 0;
    initZQCFunctions();
    while (callsInFlight() != 0) std::this_thread::yield();
    EXPECT_EQ(insideClient.load(), 0);
    stop = true;
    for (auto& t : callers) t.join();
  }
}

}  // namespace
