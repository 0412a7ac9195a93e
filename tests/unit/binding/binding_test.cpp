/*
 * Tests how loadZQCFunctions fills ZQCFunctionTable from a shared object and what the ZQC wrappers
 * answer afterwards. The loading tests open a build of the fake client through Module, load the
 * table from its handle, then raise ZQCFunctionsLoaded through bindFlag before calling wrappers.
 * The fake client's return codes show which function a call reached. Table and flag are shared by
 * all tests, so the fixture resets both around each one.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "core/binding/zqc_binding.h"
#include "kvr/zqc.h"
#include "table_guard.h"

namespace {

struct Module {
  void* handle;
  // RTLD_LOCAL keeps the module's symbols out of the global scope, where they would share names
  // with the wrappers under test. A failed open is recorded, but the test goes on with a null
  // handle.
  explicit Module(const char* variant) {
    const std::string path = std::string(FAKE_CLIENT_DIR) + "/fake_client_" + variant + ".so";
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
  }
  // Closing can unmap the code the slots point to, so call no wrapper once a Module has gone out
  // of scope.
  ~Module() {
    if (handle != nullptr) dlclose(handle);
  }
};

int32_t hostSentinel() { return 0; }

class Binding : public BindingTest {
 protected:
  void bindFlag(int32_t rc) { ZQCFunctionsLoaded = rc == 0 ? 1 : 0; }
};

TEST_F(Binding, FullModuleBindsEverySlotButThree) {
  Module m("full");
  ZQCFunctionTable[kZQSVTraceSlot] = reinterpret_cast<void*>(&hostSentinel);
  const int32_t rc = loadZQCFunctions(m.handle);
  ASSERT_EQ(rc, 0);
  // Comparing two booleans checks both directions: the unused slot must be empty and the other
  // client slots filled.
  for (int i = 0; i < kZQCClientSlots; ++i)
    EXPECT_EQ(ZQCFunctionTable[i] == nullptr, i == kZQCUnusedClientSlot) << i;
  EXPECT_EQ(ZQCFunctionsLoaded, 0u);  // the start-up sequence sets it, not the lookup
  EXPECT_EQ(ZQCFunctionTable[kZQSVTraceSlot], reinterpret_cast<void*>(&hostSentinel));

  bindFlag(rc);
  KVR_CONTEXT context = 0;
  EXPECT_EQ(ZQCCreateContext(21, &context), 0);
  EXPECT_EQ(context, 42u);
  EXPECT_EQ(ZQCLogin(5, "secret"), 5);
  EXPECT_EQ(ZQCLogin(5, "guess"), -669);
  // The others answer -(3000 + their place in the client's list).
  EXPECT_EQ(ZQSInit(0), -3000);
  EXPECT_EQ(ZQCAuthenticateConnection(0), -3002);
  EXPECT_EQ(ZQCConnectToAddress(0, 0, 0, 0, nullptr), -3003);
  EXPECT_EQ(ZQSLoginAsServer(0), -3030);
  EXPECT_EQ(ZQCNameToID(0, 0, nullptr), -3036);
}

TEST_F(Binding, OptionalFunctionsMayBeMissing) {
  Module m("no_optional");
  const int32_t rc = loadZQCFunctions(m.handle);
  ASSERT_EQ(rc, 0);
  bindFlag(rc);
  EXPECT_EQ(ZQCFunctionTable[kZQSInitSlot], nullptr);
  EXPECT_EQ(ZQCFunctionTable[kZQSLoginAsServerSlot], nullptr);
  EXPECT_EQ(ZQSInit(0), KVR_ERR_CLIENT_NOT_BOUND);
  EXPECT_EQ(ZQSLoginAsServer(0), KVR_ERR_CLIENT_NOT_BOUND);
  EXPECT_EQ(ZQCNameToID(0, 0, nullptr), -3036);
}

TEST_F(Binding, MissingMandatoryFunctionEmptiesTheClientSlots) {
  Module full("full");
  ASSERT_EQ(loadZQCFunctions(full.handle), 0);  // a previous binding is emptied too
  Module m("no_name_to_id");
  // This slot lies outside the client range, so even a failed load has to leave it alone.
  ZQCFunctionTable[kZQSVTraceExSlot] = reinterpret_cast<void*>(&hostSentinel);
  const int32_t rc = loadZQCFunctions(m.handle);
  EXPECT_EQ(rc, -1);
  for (int i = 0; i < kZQCClientSlots; ++i) EXPECT_EQ(ZQCFunctionTable[i], nullptr) << i;
  EXPECT_EQ(ZQCFunctionTable[kZQSVTraceExSlot], reinterpret_cast<void*>(&hostSentinel));
  bindFlag(rc);
  KVR_CONTEXT context = 0;
  EXPECT_EQ(ZQCCreateContext(1, &context), KVR_ERR_CLIENT_NOT_BOUND);
}

TEST_F(Binding, InitEmptiesOnlyTheClientSlots) {
  for (auto& s : ZQCFunctionTable) s = reinterpret_cast<void*>(&hostSentinel);
  initZQCFunctions();
  for (int i = 0; i < kZQCSlotCount; ++i)
    EXPECT_EQ(ZQCFunctionTable[i] == nullptr, i < kZQCClientSlots) << i;
}

}  // namespace
