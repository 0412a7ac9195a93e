/*
 * Stands in for the directory client by filling four slots of ZQCFunctionTable with functions that
 * record their arguments and return preset codes. A test sets createRc or flagsRc, constructs the
 * object under test and then reads the recorded lists. The state is static and shared, so
 * ContextTest installs it before each test and resets it afterwards.
 */
#ifndef VRIQ_TESTS_CONTEXT_FAKE_CLIENT_H
#define VRIQ_TESTS_CONTEXT_FAKE_CLIENT_H

#include <gtest/gtest.h>

#include <vector>

#include "core/binding/zqc_binding.h"
#include "core/startup/start_state.h"
#include "kvr/zqc.h"

// A directory client in the function table that makes contexts and records what it is asked.
struct FakeClient {
  static inline int32_t createRc = 0;
  static inline int32_t flagsRc = 0;
  // Neither create() nor reset() changes this, so each context made has the same number.
  static inline KVR_CONTEXT nextContext = 17;
  static inline std::vector<uint32_t> initIds;
  static inline std::vector<KVR_CONTEXT> freed;
  static inline std::vector<uint32_t> flagsSet;

  static int32_t init(uint32_t moduleId) {
    initIds.push_back(moduleId);
    return -1;  // ignored by the caller
  }
  // On failure the caller's context is left unwritten.
  static int32_t create(uint32_t, KVR_CONTEXT* context) {
    if (createRc != 0) return createRc;
    *context = nextContext;
    return 0;
  }
  static int32_t setFlags(KVR_CONTEXT, uint32_t flags, uint32_t) {
    flagsSet.push_back(flags);
    return flagsRc;
  }
  static void freeContext(KVR_CONTEXT context) { freed.push_back(context); }

  // reset() must run first because it empties the table and would wipe the slots filled below.
  static void install() {
    reset();
    ZQCFunctionTable[0] = reinterpret_cast<void*>(&init);
    ZQCFunctionTable[8] = reinterpret_cast<void*>(&create);
    ZQCFunctionTable[30] = reinterpret_cast<void*>(&setFlags);
    ZQCFunctionTable[11] = reinterpret_cast<void*>(&freeContext);
    ZQCFunctionsLoaded = 1;
  }
  // Slots without a fake stay null, so a call through one of them has no function to reach.
  static void reset() {
    ZQCFunctionsLoaded = 0;
    for (auto& s : ZQCFunctionTable) s = nullptr;
    inMobin = 0;
    createRc = flagsRc = 0;
    initIds.clear();
    freed.clear();
    flagsSet.clear();
  }
};

class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeClient::install(); }
  void TearDown() override { FakeClient::reset(); }
};

#endif
